// Records of large artifacts and many entries under the interrupt hook: the copies, the byte
// form and the search stop at every poll with `Interrupted`, and once let through give what
// they give without a hook.
#include "transpiler/record_copy.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../base/interrupt_scope.hpp"
#include "transpiler/record_message.hpp"

namespace ov {
namespace {

// A pipeline of 10,000 analyses and a transform whose artifact holds 3 MB, and a long name.
TransformationRecord large_record() {
  TransformationRecord inner;
  for (int i = 0; i < 10000; ++i)
    inner.entries.push_back(PassEntry::analysis("a" + std::to_string(i)));
  Bytes data(3 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  inner.entries.push_back(PassEntry::transform("orvela::t", std::string(3 << 20, 'n'),
                                               ErasedArtifact{"tag", std::move(data)}));
  return TransformationRecord{{PassEntry::pipeline("p", std::move(inner))}};
}

TEST(RecordCopyTest, CopiesStopAtEveryPollAndOtherwiseCopyWhole) {
  const TransformationRecord record = large_record();
  const auto [copy, polls] = testing::stop_at_every_poll([&] {
    InterruptPoll poll;
    return copy_record(record, poll);
  });
  EXPECT_TRUE(*copy == record);
  EXPECT_GT(polls, 1);
}

TEST(RecordCopyTest, ByteFormAndSearchStopAtEveryPoll) {
  const TransformationRecord record = large_record();
  const Bytes plain = encode_transformation_record(record, false, std::nullopt).value();
  const Bytes message = encode_transformation_record_message(record);
  EXPECT_EQ(decode_transformation_record_message(message).value(), record);
  for (const bool compress : {false, true}) {
    const auto [blob, polls] = testing::stop_at_every_poll(
        [&] { return encode_transformation_record(record, compress, std::nullopt); });
    if (!compress) {
      EXPECT_TRUE(*blob == plain);
    }
    EXPECT_EQ(decode_transformation_record(*blob).value(), record);
    EXPECT_GT(polls, 0);
  }
  // A step per entry: the search stops too.
  {
    testing::InterruptAfter stop(1);
    const auto stopped = record.find("orvela::t", false);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(stopped.error().interrupted());
  }
  EXPECT_EQ(record.find("orvela::t", true).value(), &record.entries[0].record.entries.back());
  EXPECT_FALSE(record.find("missing", false));
}

}  // namespace
}  // namespace ov
