// The standard file stream's buffer with three of its own faults mended, as
// the stream fuzzer's oracle for the stream that a load hands a shape's
// reader. std::filebuf answers wrongly in three states, each recognised here
// by the buffer's own state alone:
//
// - While its one-character put-back buffer is in use (a character other
//   than the file's was put back, and nothing has ended that yet: a read
//   past it, a seek, a read of a count), it tells a position counted back
//   from the end of what its main buffer holds. Here: where the reading
//   stands.
// - In the same state it counts what is left (in_avail, and readsome by it)
//   as what the system has not handed to its buffer. Where the whole file
//   sits in the buffer that is 0: readsome then reads nothing and leaves
//   the put-back buffer in use, where a larger file's readsome ends it (a
//   later put-back of yet another character is then refused with badbit,
//   and unget gives back the character put back). Here: the bytes left.
// - A read of more than its buffer holds (read, sgetn) goes straight to the
//   caller but leaves the get area on the buffer's old bytes, so that a step
//   back (unget, sungetc, putback) steps into them. Here the get area is
//   emptied after such a read, as the file stream empties it when that read
//   meets the end of the file: a step back reads the file.
//
// Everything else is std::filebuf's own. The buffer is the size of a file
// stream's by default.
#ifndef SHAPEKIT_FUZZ_TRUEFILEBUF_H
#define SHAPEKIT_FUZZ_TRUEFILEBUF_H

#include <cstdio>
#include <fstream>
#include <ios>
#include <string>
#include <vector>

class TrueFileBuf : public std::filebuf {
public:
    explicit TrueFileBuf(const std::string& path, std::size_t bufferSize = BUFSIZ) : own(bufferSize) {
        // A buffer of one's own, given before the file is opened, so that
        // the put-back buffer (which lies outside it) can be told apart.
        pubsetbuf(own.data(), static_cast<std::streamsize>(own.size()));
        if (open(path, std::ios::in | std::ios::binary)) {
            std::ifstream measure(path, std::ios::binary | std::ios::ate);
            size = static_cast<long long>(measure.tellg());
        }
    }

    // Whether the get area is the file stream's put-back buffer: a character
    // other than the file's put back, which only a read past it, a seek or
    // a count of bytes from the buffer ends.
    bool holdsPutBack() const {
        return eback() != nullptr && (eback() < own.data() || eback() >= own.data() + own.size());
    }

    // The character put back while the put-back buffer is in use, and its
    // place in the file; false when it is not in use.
    bool putBack(long long& at, char& c) const {
        if (!holdsPutBack()) return false;
        at = putBackAt;
        c = *eback();
        return true;
    }

protected:
    int_type pbackfail(int_type c) override {
        const bool before = holdsPutBack();
        // Where the reading stands before the put-back, told right when the
        // put-back buffer is not in use.
        const long long here = before ? -1 : static_cast<long long>(std::filebuf::seekoff(0, std::ios::cur, std::ios::in));
        const int_type result = std::filebuf::pbackfail(c);
        if (!before && holdsPutBack()) putBackAt = here - 1;
        return result;
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (dir == std::ios::cur && off == 0 && holdsPutBack()) return pos_type(off_type(position()));
        return std::filebuf::seekoff(off, dir, which);
    }

    std::streamsize showmanyc() override {
        if (holdsPutBack() && is_open() && size >= 0) return static_cast<std::streamsize>(size - position());
        return std::filebuf::showmanyc();
    }

    std::streamsize xsgetn(char* s, std::streamsize n) override {
        // As std::filebuf decides it: a character put back is taken first,
        // and what is left of the count goes past the buffer when it is
        // larger than the buffer's length (one less than its size).
        const bool putBackFirst = holdsPutBack() && n > 0 && gptr() == eback();
        const bool past = n - (putBackFirst ? 1 : 0) > static_cast<std::streamsize>(own.size()) - 1;
        const std::streamsize got = std::filebuf::xsgetn(s, n);
        // Then all it held has been read: what it holds is not what comes
        // before the position any more.
        if (past) setg(eback(), eback(), eback());
        return got;
    }

private:
    // The true position while the put-back buffer is in use: the place of
    // the character put back, one on once it is read.
    long long position() const { return putBackAt + (gptr() - eback()); }

    std::vector<char> own;
    long long size = -1;
    long long putBackAt = -1;
};

#endif
