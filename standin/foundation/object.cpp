#include "standin/foundation/object.h"

#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

extern "C" IMP standinForward(id receiver, SEL sel);

namespace standin {
namespace {

// Every object is laid out as the runtime's class pointer followed by its C++ side.
struct Header {
  Class isa;
  Object* object;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, ClassDef::Factory> factories;
  std::map<std::string, int> live;
  std::unordered_map<id, std::string> zombies; // freed object -> class it had
  std::deque<id> zombieOrder;                  // those that may be freed for good, oldest first
  size_t zombieLimit = SIZE_MAX;
  std::unordered_set<id> weaklyHeld; // their zombies stay whatever the limit
};

Registry& registry() {
  static auto* r = new Registry; // never destroyed: objects may die during exit
  return *r;
}

// Set first thing when the library loads, which happens on the main thread.
std::thread::id& mainThread() {
  static std::thread::id id;
  return id;
}

// Set once when the library loads; every state lookup asks for it.
Class zombie = Nil;

Class zombieClass() {
  return zombie;
}

bool isClassObject(id obj) {
  return class_isMetaClass(object_getClass(obj));
}

ClassDef::Factory factoryFor(Class cls) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (Class c = cls; c; c = class_getSuperclass(c)) {
    auto it = r.factories.find(class_getName(c));
    if (it != r.factories.end() && it->second) return it->second;
  }
  return nullptr;
}

struct Pool {
  id owner;
  std::vector<id> objects;
};
thread_local std::vector<Pool> pools;

} // namespace

[[noreturn]] void fail(const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "standin: %s\n", reason.c_str());
  std::abort();
}

bool onMainThread() {
  return std::this_thread::get_id() == mainThread();
}

void requireMainThread(const char* what) {
  if (!onMainThread()) fail(std::string(what) + " must be used from the main thread only");
}

Object* objectOf(id obj) {
  if (!obj) fail("nil has no state");
  if (isZombie(obj)) fail("state of a deallocated object was used");
  auto* o = reinterpret_cast<Header*>(obj)->object;
  if (!o) fail(std::string("object of class ") + object_getClassName(obj) + " has no state");
  return o;
}

bool isZombie(id obj) {
  return obj && object_getClass(obj) == zombieClass();
}

void Ref::reset(id obj) {
  if (obj) bridge::send(obj, "retain");
  id old = obj_;
  obj_ = obj;
  if (old) bridge::send<void>(old, "release");
}

ClassDef::ClassDef(const char* name, const char* superclass, Factory factory)
    : name_(name), super_(superclass ? superclass : ""), factory_(std::move(factory)) {}

Class ClassDef::done() {
  std::string error;
  Class cls = bridge::registerClass(name_.c_str(), super_.empty() ? nullptr : super_.c_str(),
                                    methods_, error);
  if (!cls) fail(error);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.factories[name_] = factory_;
  return cls;
}

id allocate(Class cls) {
  // The C++ side follows the class pointer, in room the object gets beyond its class's size: no
  // class adds instance variables that it could overlap.
  if (class_getInstanceSize(cls) != sizeof(Class))
    fail(std::string("class ") + class_getName(cls) + " has instance variables");
  id obj = class_createInstance(cls, sizeof(Object*));
  auto factory = factoryFor(cls);
  Object* o = factory ? factory() : new Object;
  o->self = obj;
  o->className = class_getName(cls);
  reinterpret_cast<Header*>(obj)->object = o;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.live[o->className]++;
  return obj;
}

void deallocate(id obj) {
  Object* o = objectOf(obj);
  std::string name = o->className;
  reinterpret_cast<Header*>(obj)->object = nullptr;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.live[name]--;
    r.zombies[obj] = name;
  }
  delete o; // may release what the object held
  // The memory is kept as a zombie so that a late message is caught instead of corrupting memory.
  object_setClass(obj, zombieClass());
  // Beyond the limit the oldest zombies are freed for good, as a Mac frees every object.
  std::vector<id> gone;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.weaklyHeld.contains(obj)) r.zombieOrder.push_back(obj);
    while (r.zombieOrder.size() > r.zombieLimit) {
      id old = r.zombieOrder.front();
      r.zombieOrder.pop_front();
      r.zombies.erase(old);
      gone.push_back(old);
    }
  }
  for (id old : gone)
    object_dispose(old);
}

void markWeaklyHeld(id obj) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.weaklyHeld.insert(obj);
}

void keepZombies(size_t limit) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.zombieLimit = limit;
}

int liveCount(const std::string& className) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.live.find(className);
  return it == r.live.end() ? 0 : it->second;
}

std::map<std::string, int> liveCounts() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::map<std::string, int> out;
  for (auto& [name, n] : r.live)
    if (n) out[name] = n;
  return out;
}

size_t zombieCount() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.zombies.size();
}

long retainCountOf(id obj) {
  return objectOf(obj)->refs.load();
}

void pushPool() {
  pools.push_back({nullptr, {}});
}

namespace {
void drainTo(size_t depth) {
  while (pools.size() > depth) {
    while (!pools.back().objects.empty()) {
      std::vector<id> objs;
      objs.swap(pools.back().objects);
      for (id o : objs)
        bridge::send<void>(o, "release");
    }
    pools.pop_back();
  }
}
} // namespace

void popPool() {
  if (pools.empty()) fail("autorelease pool popped with none in place");
  drainTo(pools.size() - 1);
}

id autoreleaseObject(id obj) {
  if (pools.empty())
    fail(std::string("object of class ") + object_getClassName(obj) +
         " autoreleased with no pool in place - just leaking");
  pools.back().objects.push_back(obj);
  return obj;
}

namespace {

// NSObject

id nsAlloc(id cls, SEL) {
  return allocate(reinterpret_cast<Class>(cls));
}
id nsNew(id cls, SEL) {
  return bridge::send(bridge::send(cls, "alloc"), "init");
}
id nsInit(id self, SEL) {
  return self;
}
id nsRetain(id self, SEL) {
  if (!isClassObject(self)) objectOf(self)->refs++;
  return self;
}
void nsRelease(id self, SEL) {
  if (isClassObject(self)) return;
  long left = --objectOf(self)->refs;
  if (left < 0)
    fail(std::string("over-release of an object of class ") + object_getClassName(self));
  if (left == 0) bridge::send<void>(self, "dealloc");
}
id nsAutorelease(id self, SEL) {
  if (isClassObject(self)) return self;
  return autoreleaseObject(self);
}
NSUInteger nsRetainCount(id self, SEL) {
  return isClassObject(self) ? ~0ul : static_cast<NSUInteger>(objectOf(self)->refs.load());
}
void nsDealloc(id self, SEL) {
  deallocate(self);
}
// The NSObject basics: identity is equality, the address is the hash, and the description names
// the class and the address, as -[NSObject description] writes it.
BOOL nsIsEqual(id self, SEL, id other) {
  return self == other ? YES : NO;
}
NSUInteger nsHash(id self, SEL) {
  return reinterpret_cast<NSUInteger>(self);
}
Class nsClass(id self, SEL) {
  return isClassObject(self) ? reinterpret_cast<Class>(self) : object_getClass(self);
}
id nsDescription(id self, SEL) {
  if (isClassObject(self)) return makeString(class_getName(reinterpret_cast<Class>(self)));
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(self));
  return makeString(std::string("<") + object_getClassName(self) + ": " + address + ">");
}
BOOL nsIsKindOfClass(id self, SEL, Class cls) {
  for (Class c = object_getClass(self); c; c = class_getSuperclass(c))
    if (c == cls) return YES;
  return NO;
}
BOOL nsRespondsToSelector(id self, SEL, SEL sel) {
  return class_respondsToSelector(object_getClass(self), sel) ? YES : NO;
}
void nsPerformAfterDelay(id self, SEL, SEL sel, id arg, double delay) {
  performAfterDelay(self, sel, arg, delay);
}
void nsPerformOnMain(id self, SEL, SEL sel, id arg, BOOL wait) {
  performOnMainThread(self, sel, arg, wait != NO);
}

// NSAutoreleasePool

struct PoolState : Object {};

id poolInit(id self, SEL) {
  pools.push_back({self, {}});
  return self;
}
void poolDrain(id self, SEL) {
  size_t depth = pools.size();
  while (depth > 0 && pools[depth - 1].owner != self)
    --depth;
  if (depth == 0) fail("drain of an autorelease pool that is not in place");
  drainTo(depth - 1);
  deallocate(self);
}
id poolRetain(id, SEL) {
  fail("an autorelease pool cannot be retained");
}
id poolAutorelease(id, SEL) {
  fail("an autorelease pool cannot be autoreleased");
}

__attribute__((constructor(101))) void registerRoot() {
  mainThread() = std::this_thread::get_id();
  __objc_msg_forward2 = standinForward;
  ClassDef("NSObject", nullptr)
      .classMethod("alloc", nsAlloc)
      .classMethod("new", nsNew)
      .method("init", nsInit)
      .method("retain", nsRetain)
      .method("release", nsRelease)
      .method("autorelease", nsAutorelease)
      .method("retainCount", nsRetainCount)
      .method("dealloc", nsDealloc)
      .method("isEqual:", nsIsEqual)
      .method("hash", nsHash)
      .method("class", nsClass)
      .method("description", nsDescription)
      .method("isKindOfClass:", nsIsKindOfClass)
      .method("respondsToSelector:", nsRespondsToSelector)
      .method("performSelector:withObject:afterDelay:", nsPerformAfterDelay)
      .method("performSelectorOnMainThread:withObject:waitUntilDone:", nsPerformOnMain)
      .done();
  std::string error;
  zombie = bridge::registerClass("_NSZombie_", nullptr, {}, error);
  if (!zombie) fail(error);
  ClassDef("NSAutoreleasePool", "NSObject", [] { return new PoolState; })
      .method("init", poolInit)
      .method("drain", poolDrain)
      .method("release", poolDrain)
      .method("retain", poolRetain)
      .method("autorelease", poolAutorelease)
      .done();
}

} // namespace
} // namespace standin

extern "C" void standinUnrecognized(id receiver, SEL sel) {
  using namespace standin;
  if (isZombie(receiver)) {
    auto& r = registry();
    std::string cls;
    {
      std::lock_guard lock(r.mutex);
      cls = r.zombies[receiver];
    }
    fail("-[" + cls + " " + sel_getName(sel) + "]: message sent to deallocated instance");
  }
  bool meta = class_isMetaClass(object_getClass(receiver));
  fail(std::string(meta ? "+[" : "-[") + object_getClassName(receiver) + " " + sel_getName(sel) +
       "]: unrecognized selector sent to " + (meta ? "class" : "instance"));
}
