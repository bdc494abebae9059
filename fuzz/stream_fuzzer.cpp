// The stream that a load hands a shape's reader, against a standard file
// stream over the same file: the input holds a block size, a script of stream
// steps (gets, put-backs, seeks, tells, reads, extractions, kinds read aside)
// and the file's text. The script runs on both, every step's result and state must agree,
// and a point set read after a rewind must load as a plain load does, or be
// refused with its whole report.
//
// Not compared: a tell while a character other than the file's may be put
// back, from the put-back until a seek that reaches the buffer (a file
// stream then tells a wrong position), and what in_avail counts (the two
// hold buffers of different sizes).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/fuzzcheck.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "shape/textwindow.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"

namespace {

std::string inputPath;

// The script's bytes, read one at a time (zeros once they run out).
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    unsigned next() { return at < size ? data[at++] : 0u; }
    long long number(int bytes) {
        long long n = 0;
        for (int k = 0; k < bytes; ++k) n = n << 8 | next();
        return n;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

void state(std::istream& is, std::string& log) {
    log += is.good() ? " good" : "";
    log += is.eof() ? " eof" : "";
    log += is.fail() ? " fail" : "";
    log += is.bad() ? " bad" : "";
    log += '\n';
}

// Reads a shape of one of four kinds from is into an object aside: its
// vertex count (read set), or what refused it and where.
std::string tryAside(unsigned kind, std::istream& is, bool& read) {
    std::unique_ptr<Shape<double>> shape;
    switch (kind) {
        case 0:
            shape.reset(new Vertices<double>());
            break;
        case 1:
            shape.reset(new VertexStack<double>());
            break;
        case 2:
            shape.reset(new TriMesh<double>());
            break;
        default:
            shape.reset(new Curve<double>());
            break;
    }
    try {
        shape->read(is);
        read = true;
        return std::to_string(shape->getNumVertices()) + " vertices";
    } catch (const FileFormatError& e) {
        return e.getWhat() + " at " + std::to_string(e.getOffset());
    } catch (const Exception& e) {
        return e.getWhat();
    }
}

// Runs the script on a stream over a file of `size` bytes, logging each step.
void runScript(const std::uint8_t* script, std::size_t length, long long size, std::istream& is, std::string& log) {
    Bytes b(script, length);
    // A character other than the file's may be pending: no tell until a seek.
    bool mayBePending = false;
    for (int step = 0; step < 64 && b.next() != 0xFF;) {
        ++step;
        const unsigned code = b.next();
        const unsigned op = code >= 252 ? 14 : code % 14;
        switch (op) {
            case 0:
                log += "get " + std::to_string(is.get());
                break;
            case 1:
                is.unget();
                log += "unget";
                break;
            case 2: {
                const char c = static_cast<char>(b.next() % 4 == 0 ? 'x' : '0' + b.next() % 10);
                is.putback(c);
                log += std::string("putback ") + c;
                mayBePending = true;
                break;
            }
            case 3:
                log += "peek " + std::to_string(is.peek());
                break;
            case 4:
            case 5:
            case 6: {
                // Offsets around the file's length, negative ones included.
                const long long off = b.number(2) % (2 * size + 8) - size - 4;
                const std::ios_base::seekdir dir = op == 4 ? std::ios::beg : op == 5 ? std::ios::cur : std::ios::end;
                if (op == 5 && off == 0 && mayBePending) break;
                // A seek on a failed stream does nothing (its sentry fails
                // once the end-of-file flag is cleared): a character put
                // back stays pending. Any other seek but a pure tell gives
                // the file's own back.
                const bool reached = !is.fail();
                is.seekg(off, dir);
                if (reached && !(op == 5 && off == 0)) mayBePending = false;
                log += "seek " + std::to_string(off) + " " + std::to_string(static_cast<int>(op));
                break;
            }
            case 7:
                if (mayBePending) break;
                log += "tell " + std::to_string(static_cast<long long>(is.tellg()));
                break;
            case 8: {
                const std::streamsize n = static_cast<std::streamsize>(b.number(2) % (3 * size + 3));
                std::string bytes(static_cast<std::size_t>(n), '\0');
                is.read(&bytes[0], n);
                bytes.resize(static_cast<std::size_t>(is.gcount()));
                log += "read " + std::to_string(n) + ": " + bytes;
                break;
            }
            case 9:
                is.clear();
                log += "clear";
                break;
            case 10: {
                const std::streamsize n = static_cast<std::streamsize>(b.number(2) % (size + 3));
                is.ignore(n);
                log += "ignore " + std::to_string(is.gcount());
                break;
            }
            case 11: {
                std::string line;
                std::getline(is, line);
                log += "getline " + line;
                break;
            }
            case 12: {
                long long n = 0;
                is >> n;
                log += "int " + std::to_string(n);
                break;
            }
            case 13: {
                std::string word;
                is >> word;
                log += "word " + word;
                break;
            }
            case 14: {
                // A kind tried aside, as a class that tells kinds apart
                // does, then a rewind. Where a refused reading leaves the
                // stream, and in what state, is not specified; and a reader
                // of a file stream asks where it stands, which the file
                // stream tells wrongly while another character is put back.
                if (mayBePending) break;
                bool read = false;
                log += "aside " + tryAside(code - 252, is, read);
                if (read) state(is, log);
                is.clear();
                is.seekg(0);
                mayBePending = false;
                log += "rewound";
                break;
            }
        }
        state(is, log);
    }
}

// A point set whose reader runs the script first, then rewinds.
class ScriptedVertices : public Vertices<double> {
public:
    ScriptedVertices(const std::uint8_t* script, std::size_t length, long long size)
        : script(script), length(length), size(size) {}
    int read(std::istream& is) override {
        runScript(script, length, size, is, log);
        is.clear();
        is.seekg(0);
        return Vertices<double>::read(is);
    }
    std::string log;

private:
    const std::uint8_t* script;
    std::size_t length;
    long long size;
};

// The shape's coordinates, or the whole report of its refusal.
std::string outcome(const std::function<void()>& load, const Vertices<double>& v) {
    std::ostringstream os;
    try {
        load();
        os.precision(17);
        for (int i = 0; i < v.getNumVertices(); ++i)
            for (int k = 0; k < v.getSpace(); ++k) os << v[i][k] << ' ';
    } catch (const FileFormatError& e) {
        os << e.getWhat() << '|' << e.getWhere() << '|' << e.getOffset() << '|' << e.getLine() << '|' << e.getText()
           << '|' << e.getRemark();
    } catch (const Exception& e) {
        os << fuzzcheck::describe(e);
    }
    return os.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TMPDIR");
    inputPath = std::string(dir && *dir ? dir : "/tmp") + "/shapekit-fuzz-stream-" +
                std::to_string(static_cast<long>(getpid()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // Blocks of 64 bytes to 4 KiB, so that short files span many windows.
    TextWindow::BlockSize blocks(std::size_t(64) << (data[0] % 7));
    const std::size_t length = std::min<std::size_t>(data[1], size - 2);
    const std::uint8_t* script = data + 2;
    const std::string text(reinterpret_cast<const char*>(data + 2 + length), size - 2 - length);
    {
        std::ofstream os(inputPath.c_str(), std::ios::binary | std::ios::trunc);
        os << text;
        if (!os.flush()) fuzzcheck::fail("cannot write the input file", inputPath);
    }
    const long long fileSize = static_cast<long long>(text.size());

    std::string oracle;
    {
        std::ifstream in(inputPath.c_str(), std::ios::binary);
        runScript(script, length, fileSize, in, oracle);
    }
    Vertices<double> plain;
    const std::string expected = outcome([&] { plain.load(inputPath); }, plain);
    ScriptedVertices scripted(script, length, fileSize);
    const std::string got = outcome([&] { scripted.load(inputPath); }, scripted);
    if (scripted.log != oracle)
        fuzzcheck::fail("a step differs from a file stream's", "file stream:\n" + oracle + "\nload's stream:\n" + scripted.log);
    if (got != expected)
        fuzzcheck::fail("a rewound read differs from a plain load", "plain: " + expected + "\nrewound: " + got);
    return 0;
}
