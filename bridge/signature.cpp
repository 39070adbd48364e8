#include "bridge/signature.h"

#include "bridge/blocks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bridge {
namespace {

void skipQualifiers(const char*& p) {
  while (*p && std::strchr("rnNoORVAj", *p))
    ++p;
}

void skipDigits(const char*& p) {
  while (*p == '-' || (*p >= '0' && *p <= '9'))
    ++p;
}

std::string intKind(int bytes) {
  return "int" + std::to_string(bytes);
}

// Reads one type at p and appends its kind; advances p past it.
void readType(const char*& p, std::string& out) {
  skipQualifiers(p);
  char c = *p++;
  switch (c) {
  case 'v':
    out += "void";
    break;
  case '@':
    if (*p == '?') {
      ++p;
      out += "block";
      if (*p == '<') { // a block signature in angle brackets
        while (*p && *p != '>')
          ++p;
        if (*p) ++p;
      }
    } else {
      out += "object";
      if (*p == '"') {
        ++p;
        while (*p && *p != '"')
          ++p;
        if (*p) ++p;
      }
    }
    break;
  case '#':
    out += "object";
    break;
  case ':':
    out += "sel";
    break;
  case 'c':
  case 'C':
  case 'B':
    out += intKind(1);
    break;
  case 's':
  case 'S':
    out += intKind(2);
    break;
  case 'i':
  case 'I':
    out += intKind(4);
    break;
#if defined(__APPLE__)
  case 'l':
  case 'L':
    out += intKind(4);
    break;
#else
  case 'l':
  case 'L':
    out += intKind(sizeof(long));
    break;
#endif
  case 'q':
  case 'Q':
    out += intKind(8);
    break;
  case 'f':
    out += "float4";
    break;
  case 'd':
    out += "float8";
    break;
  case 'D':
    out += "float16";
    break;
  case '*':
  case '?':
    out += "ptr";
    break;
  case '^': {
    std::string ignored;
    readType(p, ignored);
    out += "ptr";
    break;
  }
  case '{': {
    while (*p && *p != '=' && *p != '}')
      ++p;
    out += "struct(";
    if (*p == '=') {
      ++p;
      while (*p && *p != '}') {
        readType(p, out);
        out += ' ';
      }
    }
    if (*p == '}') ++p;
    out += ")";
    break;
  }
  default:
    out += std::string("?") + c;
    break;
  }
}

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (auto& k : v)
    s += (s.empty() ? "" : ", ") + k;
  return s;
}

[[noreturn]] void signatureMismatch(const char* what, const std::string& expected,
                                    const std::string& passed) {
  std::fprintf(stderr, "signature mismatch in %s: the method takes %s, the call passes %s\n", what,
               expected.c_str(), passed.c_str());
  std::abort();
}

} // namespace

std::vector<std::string> shapeOf(const char* encoding) {
  std::vector<std::string> kinds;
  const char* p = encoding;
  while (*p) {
    std::string k;
    readType(p, k);
    kinds.push_back(k);
    skipDigits(p);
  }
  return kinds;
}

void checkSend(id receiver, SEL sel, const std::string& callEncoding) {
  if (!receiver) return;
  Class cls = object_getClass(receiver);
  Method m = class_getInstanceMethod(cls, sel);
  if (!m) return;
  const char* enc = method_getTypeEncoding(m);
  if (!enc || shapeOf(enc) == shapeOf(callEncoding.c_str())) return;
  std::string what = std::string(class_isMetaClass(cls) ? "+[" : "-[") + class_getName(cls) + " " +
                     sel_getName(sel) + "]";
  signatureMismatch(what.c_str(), std::string(enc) + " (" + join(shapeOf(enc)) + ")",
                    callEncoding + " (" + join(shapeOf(callEncoding.c_str())) + ")");
}

void checkBlockCall(Block block, const std::string& callEncoding) {
  const char* enc = signatureOf(block);
  if (!enc || shapeOf(enc) == shapeOf(callEncoding.c_str())) return;
  signatureMismatch("a block call", enc, callEncoding);
}

} // namespace bridge
