// Output shared by the writers: whole files replaced atomically, and numbers
// written so that they read back exactly.
#pragma once

#include <ext/stdio_filebuf.h>

#include <memory>
#include <ostream>
#include <string>

namespace tarvok::loader {

// A file written under a temporary name in the target's directory and renamed
// over the target by Commit(); a write that fails or is abandoned leaves the
// target as it was and no temporary behind.
class AtomicFile {
public:
    // `open_error` is the message raised when the file cannot be created.
    AtomicFile(const std::string& path, const std::string& open_error);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    std::ostream& stream() { return *stream_; }
    void Commit();

private:
    std::string path_;
    std::string temp_;
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer_;
    std::unique_ptr<std::ostream> stream_;
    bool committed_ = false;
};

// The shortest "%.<p>g" text, p >= precision, that reads back as v.
std::string FormatNumber(double v, int precision);

}  // namespace tarvok::loader
