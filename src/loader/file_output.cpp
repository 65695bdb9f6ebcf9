#include "loader/file_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace tarvok::loader {

namespace {

std::atomic<unsigned> temp_counter{0};

}  // namespace

AtomicFile::AtomicFile(const std::string& path, const std::string& open_error) : path_(path) {
    // O_EXCL: never write into a file that someone else created under our name.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp_ = path + ".tmp" + std::to_string(::getpid()) + "_" +
                std::to_string(temp_counter.fetch_add(1));
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw std::runtime_error(open_error);
    // A replaced file keeps its permissions, as it would when overwritten.
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        (void)::fchmod(fd, existing.st_mode & 07777);
    buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
}

AtomicFile::~AtomicFile() {
    if (committed_) return;
    stream_.reset();
    buffer_.reset();
    ::unlink(temp_.c_str());
}

void AtomicFile::Commit() {
    stream_->flush();
    const bool written = stream_->good() && ::fsync(buffer_->fd()) == 0;
    stream_.reset();
    const bool closed = buffer_->close() != nullptr;
    buffer_.reset();
    if (!written || !closed || std::rename(temp_.c_str(), path_.c_str()) != 0) {
        ::unlink(temp_.c_str());
        committed_ = true;
        throw std::runtime_error("could not write file " + path_);
    }
    committed_ = true;
}

std::string FormatNumber(double v, int precision) {
    char text[64];
    for (int p = precision;; ++p) {
        const auto out = std::to_chars(text, text + sizeof(text), v, std::chars_format::general, p);
        double back = 0;
        std::from_chars(text, out.ptr, back);
        if (back == v || p >= 17) return std::string(text, out.ptr);
    }
}

}  // namespace tarvok::loader
