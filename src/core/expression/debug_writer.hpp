// Writer of nested Debug texts: records, tuples, vectors and maps, one line or pretty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// One-line form: `Name { a: 1, b: [2, 3] }`. Pretty form: every opening bracket ends its line,
// each field, item or map entry stands on its own line four spaces deeper and ends with a comma,
// and the closing bracket returns to the opening line's indentation; empty "[]" and "{}" stay.
// Values are written by callbacks so that nesting needs no intermediate strings.
class DebugWriter {
 public:
  DebugWriter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  std::string& out() noexcept { return out_; }
  bool pretty() const noexcept { return pretty_; }

  /// `Name { field: value, ... }`; `fields` calls `field`.
  template <class F>
  void record(std::string_view name, F&& fields) {
    out_ += name;
    open(pretty_ ? " {" : " { ", '}', true);
    fields();
    close();
  }
  template <class F>
  void field(std::string_view name, F&& value) {
    begin_element();
    out_ += name;
    out_ += ": ";
    value();
    end_element();
  }
  /// `Name(item, ...)`; `items` calls `item`.
  template <class F>
  void tuple(std::string_view name, F&& items) {
    out_ += name;
    open("(", ')', false);
    items();
    close();
  }
  /// `[item, ...]`.
  template <class F>
  void list(F&& items) {
    open("[", ']', false);
    items();
    close();
  }
  template <class F>
  void item(F&& value) {
    begin_element();
    value();
    end_element();
  }
  /// `{"key": value, ...}`; `entries` calls `entry`.
  template <class F>
  void map(F&& entries) {
    open("{", '}', false);
    entries();
    close();
  }
  template <class F>
  void entry(std::string_view key, F&& value) {
    begin_element();
    quoted(key);
    out_ += ": ";
    value();
    end_element();
  }
  /// `None`, or `Some(value)`.
  template <class F>
  void option(bool present, F&& value) {
    if (!present) {
      out_ += "None";
      return;
    }
    tuple("Some", [&] { item(value); });
  }

  void raw(std::string_view text) { out_ += text; }
  void number(double value);
  void unsigned_number(uint64_t value);
  void boolean(bool value) { out_ += value ? "true" : "false"; }
  void quoted(std::string_view text);

 private:
  struct Frame {
    char closer;
    bool spaced;  // one-line records close with " }"
    bool any = false;
  };
  void open(std::string_view opener, char closer, bool spaced);
  void close();
  void begin_element();
  void end_element();
  void indent(size_t depth);

  std::string& out_;
  bool pretty_;
  std::vector<Frame> frames_;
};

}  // namespace ov
