// The stand-in's object model: every stand-in object is a real Objective-C object of the GNU
// runtime whose C++ side carries its reference count and its class's state. It is strict where
// macOS is: a message to a freed object, an unknown selector or an over-release stops the process
// with the reason, instead of going on as a more forgiving stand-in would.
#pragma once

#include "bridge/bridge.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace standin {

using bridge::Block;
using bridge::NSInteger;
using bridge::NSUInteger;
using bridge::rect;

// The C++ side of one object. Classes keep their state in subclasses of it.
struct Object {
  virtual ~Object() = default;
  std::atomic<long> refs{1};
  id self = nullptr;
  std::string className;
};

// The C++ side of `obj`, which must be a live stand-in object of the state type S.
template <class S> S& stateOf(id obj);

Object* objectOf(id obj);
[[noreturn]] void fail(const std::string& reason);
void requireMainThread(const char* what);
bool onMainThread();

// Strong reference: holds one retain on the object while it is set.
class Ref {
public:
  Ref() = default;
  explicit Ref(id obj) { reset(obj); }
  Ref(const Ref& other) { reset(other.obj_); }
  Ref& operator=(const Ref& other) {
    reset(other.obj_);
    return *this;
  }
  ~Ref() { reset(nullptr); }
  void reset(id obj);
  id get() const { return obj_; }
  explicit operator bool() const { return obj_ != nullptr; }

private:
  id obj_ = nullptr;
};

// A block kept by the platform side: copied on arrival, released when dropped.
class KeptBlock {
public:
  KeptBlock() = default;
  explicit KeptBlock(Block b) : block_(b ? bridge::copyBlock(b) : nullptr) {}
  KeptBlock(const KeptBlock&) = delete;
  KeptBlock& operator=(const KeptBlock&) = delete;
  KeptBlock(KeptBlock&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
  KeptBlock& operator=(KeptBlock&& o) noexcept {
    std::swap(block_, o.block_);
    return *this;
  }
  ~KeptBlock() {
    if (block_) bridge::releaseBlock(block_);
  }
  Block get() const { return block_; }

private:
  Block block_ = nullptr;
};

// Defines a stand-in class: registered as the program registers its own (bridge::registerClass),
// with the C++ state its objects carry. Methods take the C++ function types that their encodings
// follow.
class ClassDef {
public:
  using Factory = std::function<Object*()>;
  ClassDef(const char* name, const char* superclass, Factory factory = nullptr);
  template <class R, class... A> ClassDef& method(const char* sel, R (*fn)(id, SEL, A...)) {
    methods_.push_back(bridge::method(sel, fn));
    return *this;
  }
  template <class R, class... A> ClassDef& classMethod(const char* sel, R (*fn)(id, SEL, A...)) {
    methods_.push_back(bridge::classMethod(sel, fn));
    return *this;
  }
  Class done();

private:
  std::string name_, super_;
  Factory factory_;
  std::vector<bridge::MethodDef> methods_;
};

// Makes a new instance of a class (reference count 1), as +alloc does.
id allocate(Class cls);
// Frees a stand-in object and leaves a zombie in its place.
void deallocate(id obj);
// Keeps at most `limit` zombies, freeing the oldest beyond it (SIZE_MAX, every one, unless told):
// a program that runs for days must not grow by every object it ever freed.
void keepZombies(size_t limit);
// `obj` is held weakly: isZombie is asked of it after it may have been freed. Its zombie is kept
// whatever keepZombies says, so that the answer stays right and its memory is never another's.
void markWeaklyHeld(id obj);

// Memory bookkeeping, for tests that assert what the program still owns.
int liveCount(const std::string& className);
// Every class with live objects, and how many: what a long run compares from one day to the next.
std::map<std::string, int> liveCounts();
// Freed objects kept as zombies.
size_t zombieCount();
long retainCountOf(id obj);
// Whether `obj` has been freed. Past the zombie limit only right for an object that is still
// alive or marked weakly held: the memory of another may already be gone.
bool isZombie(id obj);

// Autorelease pools of the current thread.
void pushPool();
void popPool();
id autoreleaseObject(id obj);

template <class S> S& stateOf(id obj) {
  auto* s = dynamic_cast<S*>(objectOf(obj));
  if (!s) fail(std::string("object of class ") + object_getClassName(obj) + " has the wrong state");
  return *s;
}

} // namespace standin
