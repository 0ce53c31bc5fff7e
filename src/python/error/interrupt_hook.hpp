// The interrupt hook the module installs: long core operations stop for a pending signal.
#pragma once

namespace ov::py {

/// Installs the hook that lets the core's long operations stop when a signal handler raises
/// (Ctrl-C's KeyboardInterrupt); the exception stays set for the frame to raise.
void install_interrupt_hook() noexcept;

}  // namespace ov::py
