// Types every part of the library shares: the general exception class with its kind and facts,
// and the byte block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Marks a text of the user interface for translation without translating it: the window's
// translation tool finds it (it reads this as QT_TRANSLATE_NOOP), the library keeps the
// Japanese source text.
#define SLABLING_TEXT(context, text) text

namespace slabling {

// What went wrong, as a program that words errors in its own language needs to know it. The
// English message of an exception says the same for people who read the library's own words.
// One row a kind: its name (which the web page receives) and, in the comment, the facts it sets.
#define SLABLING_ERROR_KINDS(X)                                                                  \
  X(General)               /* nothing more to say than the message */                             \
  /* Files */                                                                                     \
  X(FileNotFound)          /* File */                                                             \
  X(IsAFolder)             /* File */                                                             \
  X(NotARegularFile)       /* a device, a pipe, a socket: File */                                 \
  X(WrongFileName)         /* a name the input must not have: File, Value (the extension wanted) */ \
  X(CannotRead)            /* File, SystemError */                                                \
  X(CannotWrite)           /* File, SystemError */                                                \
  X(Truncated)             /* the data end early: Amount (bytes missing) */                       \
  /* Pictures */                                                                                  \
  X(NotAPicture)           /* the bytes are no picture of a format read here: File */             \
  X(HeifPicture)           /* a HEIF (HEIC) photo, not read here: File, Value (its brand) */      \
  X(AnimatedPicture)       /* an animated picture where a still one is read: File, Value (format) */ \
  X(DamagedPicture)        /* Value: the decoder's reason */                                      \
  X(PictureTooLarge)       /* Width, Height, Limit (the largest side or pixel count) */           \
  X(PictureFileTooLarge)   /* Amount (the file's bytes), Limit */                                 \
  X(PictureTooCostly)      /* decoding would take more work than allowed: Width, Height, Value (the scans), Amount (blocks visited), Limit */ \
  X(UnsupportedPicture)    /* a picture class or MIME type the texture operations cannot store: Value */ \
  X(PictureSizeMismatch)   /* a picture of another size than wanted: Width, Height, Value (wanted) */ \
  X(ExpressionSameAsFront) /* an expression picture that nothing tells from the front: File, Field */ \
  X(InvalidPicture)        /* pixels short of its size, or a bad depth: Width, Height, Value */   \
  X(EncoderFailed)         /* a picture's encoder gave up: Value (the encoder) */                 \
  /* glTF and its JSON document */                                                                \
  X(InvalidGlb)            /* the container's structure */                                        \
  X(InvalidDocument)       /* the glTF document's content: Field */                               \
  X(DocumentTooLarge)      /* a limit on what a file may make a load take: Limit */               \
  X(JsonError)             /* the JSON model refused a change or a path: Field */                 \
  X(IndexOutOfRange)       /* an index outside its table: Field (the table), Value (the index) */ \
  /* VRM */                                                                                       \
  X(NotVrm)                /* the file has no VRM extension */                                    \
  X(InvalidVrm)            /* the extension's content */                                          \
  X(MetaNotInFormat)       /* a meta field the format has no place for: Field */                  \
  X(MetaAuthorMissing)     /* VRM 1.0 needs an author: Field */                                   \
  X(MetaLicenceConflict)   /* a non-commercial licence and commercial use allowed: Field, Value */ \
  X(MetaTooLong)           /* Field, Amount (bytes), Limit */                                     \
  X(ThumbnailNotSquare)    /* Width, Height */                                                    \
  X(ThumbnailMissing)      /* a thumbnail option without a picture */                             \
  X(ResourceNotFound)      /* a resource built into the program: Value (its name) */              \
  /* Export options */                                                                            \
  X(EyeHeightOutOfRange)   /* Value (the height asked for, in metres) */                          \
  X(InvalidOption)         /* an option's value is none it takes: Field, Value */                 \
  /* Rendering */                                                                                 \
  X(RenderRefused)         /* a model the renderer cannot draw, or over its budget: Limit */      \
  X(NoOpenGL)              /* the system gives the renderer no OpenGL 3.3: Value (why) */         \
  X(OutOfMemory)

enum class TErrorKind : std::uint8_t {
#define SLABLING_ERROR_KIND_ENUM(name) name,
  SLABLING_ERROR_KINDS(SLABLING_ERROR_KIND_ENUM)
#undef SLABLING_ERROR_KIND_ENUM
};

// The kind's name as the enumerator spells it ("FileNotFound").
const char* ErrorKindName(TErrorKind kind);

// The facts an error names, beside its message; each kind says which it sets.
struct TErrorFacts {
  std::string File{};  // the file at fault, where the code that raised it knows it
  std::string Field{};  // a member or option ("commercialUssageName")
  std::string Value{};  // the value at fault, as text
  std::uint64_t Limit = 0;
  std::uint64_t Amount = 0;
  std::uint32_t Width = 0, Height = 0;
  int SystemError = 0;  // errno
};

// The general exception class. Every error the library raises derives from it; its message is
// what the command line shows, its kind and facts what the window words in its language.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  Exception(TErrorKind kind, const std::string& message, TErrorFacts facts = {})
      : std::runtime_error(message), FKind(kind), FFacts(std::move(facts)) {}

  TErrorKind Kind() const { return FKind; }
  const TErrorFacts& Facts() const { return FFacts; }
  // Names the file an error belongs to, unless it names one already: a loader says which file
  // it was reading as the error passes it.
  void SetFileIfUnknown(const std::string& fileName) {
    if (FFacts.File.empty()) FFacts.File = fileName;
  }

 private:
  TErrorKind FKind = TErrorKind::General;
  TErrorFacts FFacts;
};

// Asks the system to back a freshly allocated block of `bytes` with huge pages where it can:
// a block of many megabytes (a picture's pixels, a file read whole) then costs a few page
// faults instead of thousands. Blocks below a few megabytes are left alone.
void AdviseLargeBlock(void* block, std::size_t bytes) noexcept;

// Hands the memory of [from, to) back to the system in whole huge-page steps (the steps inside
// the range; none where it holds none): memory its owner has read for the last time, given
// back before the owner frees it all. The range reads as zeros afterwards. Linux only: elsewhere
// (WebAssembly, whose memory never shrinks) nothing happens. Gives the end of what went back,
// which is `from` where nothing did.
const void* GiveBackMemory(const void* from, const void* to) noexcept;

// An allocator whose value-initialisation leaves trivial types uninitialised, so that resizing a
// byte block before reading into it does not zero-fill memory that is overwritten at once.
// Large blocks are advised to take huge pages.
template <typename T>
class TDefaultInitAllocator : public std::allocator<T> {
 public:
  T* allocate(std::size_t n) {
    T* block = std::allocator<T>::allocate(n);
    AdviseLargeBlock(block, n * sizeof(T));
    return block;
  }
  template <typename U>
  struct rebind {
    using other = TDefaultInitAllocator<U>;
  };
  TDefaultInitAllocator() noexcept = default;
  template <typename U>
  TDefaultInitAllocator(const TDefaultInitAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A byte block: a growable array of bytes, possibly empty. `resize` does not zero new bytes;
// use `resize(n, 0)` where zeros are wanted.
using TBytes = std::vector<std::uint8_t, TDefaultInitAllocator<std::uint8_t>>;

// Little-endian 32-bit fields of binary formats.
inline std::uint32_t ReadUInt32LE(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

inline void WriteUInt32LE(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

// Big-endian 32-bit fields (PNG).
inline std::uint32_t ReadUInt32BE(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline void WriteUInt32BE(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

}  // namespace slabling
