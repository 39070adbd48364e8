// The main run loop of the stand-in, on a virtual clock. Sources fire only in the modes they are
// scheduled in, as on macOS: timers and delayed performs in the default mode, a modal alert or
// panel runs the loop in the modal-panel mode, and main-thread performs come in the common modes.
// Every event the loop handles gets its own autorelease pool, as AppKit gives it.
#pragma once

#include "standin/foundation/object.h"

#include <cstdint>
#include <functional>

namespace standin {

enum Modes : unsigned { DefaultMode = 1, ModalMode = 2, CommonModes = DefaultMode | ModalMode };

enum class Keep {
  Alive,   // a one-shot event: the run goes on until it has fired
  Passive, // a repeating timer: it fires while the run goes on for other reasons
  Script,  // something the scripted world does
};

// Schedules `fire` at virtual time `at` (seconds); a non-zero `repeat` reschedules it after each
// firing. Returns a handle for cancel().
uint64_t schedule(double at, unsigned modes, std::function<void()> fire, Keep keep = Keep::Alive,
                  double repeat = 0);
void cancel(uint64_t handle);
double now();
// What waits in the loop now: repeating timers, one-shot events (delayed and main-thread performs,
// a one-shot timer, a framework's own wake-up) and what the scripted world still has to do.
struct Pending {
  int repeating = 0, oneShot = 0, script = 0;
};
Pending pending();
unsigned currentMode();

// Work that runs on another thread and will post back to the main thread; while any is
// outstanding the loop waits for it rather than ending.
void beginExternal();
void endExternal();
// Queues `fire` on the main thread, from any thread, in the common modes.
void postToMain(std::function<void()> fire);

// Runs the loop in `mode` until `stop` answers true (true is returned) or nothing that keeps the
// run going is left in this mode (false is returned).
bool runLoop(unsigned mode, const std::function<bool()>& stop);

// Runs until the virtual clock has passed `until`, also firing repeating timers; 0 means no limit.
void setRunLimit(double until);

// The NSRunLoop of the main thread, and the modes a mode name stands for: "kCFRunLoopDefaultMode",
// "NSModalPanelRunLoopMode", and both of them for the exported NSRunLoopCommonModes object itself;
// any other mode, a fresh string reading "kCFRunLoopCommonModes" included, is one this loop never
// runs in, as on macOS.
id mainRunLoop();
unsigned modesNamed(id modeName);

void performAfterDelay(id target, SEL sel, id arg, double delay);
void performOnMainThread(id target, SEL sel, id arg, bool wait);

} // namespace standin
