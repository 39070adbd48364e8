// Blocks made and called by hand, to the Blocks ABI: a record of isa, flags, reserved word, invoke
// pointer and descriptor, followed by what the block captured. The captured C++ state lives until
// the platform drops its last copy of the block, when the dispose helper frees it.
#pragma once

#include "bridge/types.h"

#include <Block.h>

#include <atomic>
#include <functional>
#include <string>
#include <type_traits>

extern "C" void* _NSConcreteStackBlock[32];

namespace bridge {

struct BlockDescriptor {
  unsigned long reserved;
  unsigned long size;
  void (*copy)(void* dst, const void* src);
  void (*dispose)(const void* block);
  const char* signature;
};

struct BlockRecord {
  void* isa;
  int flags;
  int reserved;
  void* invoke;
  BlockDescriptor* descriptor;
};

constexpr int blockHasCopyDispose = 1 << 25;
constexpr int blockHasSignature = 1 << 30;

// The block's signature encoding, or null when it carries none.
inline const char* signatureOf(Block block) {
  if (!block || !(block->flags & blockHasSignature)) return nullptr;
  if (block->flags & blockHasCopyDispose) return block->descriptor->signature;
  // Without helpers the signature takes the place of the copy helper.
  return reinterpret_cast<const char*>(block->descriptor->copy);
}

namespace detail {

struct Captured {
  std::atomic<int> refs{1};
  virtual ~Captured() = default;
};

template <class F> struct CapturedFn : Captured {
  explicit CapturedFn(F f) : fn(std::move(f)) {}
  F fn;
};

struct Literal {
  BlockRecord head;
  Captured* captured;
};

inline void dropCaptured(Captured* c) {
  if (c->refs.fetch_sub(1) == 1) delete c;
}

inline void copyHelper(void* dst, const void* /*src*/) {
  static_cast<Literal*>(dst)->captured->refs.fetch_add(1);
}

inline void disposeHelper(const void* block) {
  dropCaptured(static_cast<const Literal*>(block)->captured);
}

template <class R, class... A> struct Maker {
  using Fn = std::function<R(A...)>;

  static R invoke(Block self, A... args) {
    auto* lit = reinterpret_cast<Literal*>(self);
    return static_cast<CapturedFn<Fn>*>(lit->captured)->fn(args...);
  }

  static BlockDescriptor* descriptor() {
    static const std::string signature = blockEncodingOf<R, A...>();
    static BlockDescriptor d{0, sizeof(Literal), copyHelper, disposeHelper, signature.c_str()};
    return &d;
  }
};

} // namespace detail

// A heap block that runs `fn`. The caller owns one reference to it and gives it up with
// releaseBlock, normally right after handing the block to the platform, which keeps its own copy.
template <class R, class... A> Block makeBlock(std::type_identity_t<std::function<R(A...)>> fn) {
  using M = detail::Maker<R, A...>;
  detail::Literal onStack{{_NSConcreteStackBlock, blockHasCopyDispose | blockHasSignature, 0,
                           reinterpret_cast<void*>(&M::invoke), M::descriptor()},
                          new detail::CapturedFn<typename M::Fn>(std::move(fn))};
  auto* heap = static_cast<Block>(_Block_copy(&onStack));
  detail::dropCaptured(onStack.captured); // the stack record's own reference
  return heap;
}

inline Block copyBlock(Block block) {
  return static_cast<Block>(_Block_copy(block));
}
inline void releaseBlock(Block block) {
  _Block_release(block);
}

} // namespace bridge
