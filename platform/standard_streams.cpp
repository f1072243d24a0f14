#include "platform/standard_streams.h"

#include <cstdio>
#include <streambuf>

namespace platform {

namespace {

// A stream buffer that keeps nothing: every character goes straight into the
// C library's FILE, which does the buffering.
class StdioBuffer final : public std::streambuf {
 public:
  explicit StdioBuffer(std::FILE* file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return std::fflush(file_) == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }
    return std::putc(traits_type::to_char_type(c), file_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    return static_cast<std::streamsize>(
        std::fwrite(text, 1, static_cast<std::size_t>(count), file_));
  }
  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

 private:
  std::FILE* file_;
};

// Never destroyed: static destructors and exit handlers may still write.
struct Streams {
  StdioBuffer outBuffer{stdout};
  StdioBuffer errBuffer{stderr};
  std::ostream out{&outBuffer};
  std::ostream err{&errBuffer};
  Streams() {
    err.setf(std::ios_base::unitbuf);
    err.tie(&out);
  }
};

Streams& TheStreams() {
  static Streams* const streams = new Streams;
  return *streams;
}

}  // namespace

std::ostream& StandardOutput() {
  return TheStreams().out;
}

std::ostream& StandardError() {
  return TheStreams().err;
}

}  // namespace platform
