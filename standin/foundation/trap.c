/* Unknown selectors and messages to freed objects end up here. This is C on purpose: it is called
   through a pointer of whatever type the sender used, which a C++ callee checked for its exact
   function type would report instead of the real fault. */
#include <objc/runtime.h>

void standinUnrecognized(id receiver, SEL sel);

void standinTrap(id receiver, SEL sel) {
  standinUnrecognized(receiver, sel);
}

IMP standinForward(id receiver, SEL sel) {
  (void)receiver;
  (void)sel;
  return (IMP)(void (*)(void))standinTrap; /* through the generic type: no cast warning */
}
