// What the shape-file readers and writers share: the header and count fields,
// the bound a count must meet before anything is sized from it, and the one
// write guard of the point-set, mesh and stack writers.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ios>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/digitstesting.h"
#include "common/errortesting.h"
#include "common/readertesting.h"
#include "common/sandbox.h"
#include "common/typelists.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "shape/fieldreader.h"
#include "shape/shapetext.h"
#include "shape/textwindow.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"
#include "support/filewriteerror.h"
#include "support/sizeerror.h"

using namespace testkit;

namespace {

const char* const kWhere = "int Reader<T>::read(istream&)";

// Runs read(reader) on a stream over text that can tell its length, then on
// one that cannot; returns what read gives or "error: " and the what text,
// after checking that both agree.
template <class Read>
std::string onBothStreams(const std::string& text, Read read) {
    auto run = [&](std::istream& is) -> std::string {
        FieldReader in(is, kWhere);
        try {
            return read(in);
        } catch (const FileFormatError& e) {
            EXPECT_EQ(e.getWhere(), kWhere);
            return "error: " + e.getWhat();
        }
    };
    std::vector<std::string> results;
    readertesting::forBothStreams(text, [&](std::istream& is) { results.push_back(run(is)); });
    EXPECT_EQ(results[0], results[1]) << "text: " << text;
    return results[0];
}

std::string header(const std::string& text) {
    return onBothStreams(text, [](FieldReader& in) {
        const ShapeText::Header h = ShapeText::readHeader(in, "Invalid count");
        return std::to_string(h.type) + " " + std::to_string(h.space) + " " + std::to_string(h.count);
    });
}

TEST(ShapeText, HeaderFields) {
    const struct {
        const char* text;
        const char* read;
    } cases[] = {
        {"# 6\n# 2\n# 3\n", "6 2 3"},
        {"#6#2#3", "6 2 3"},
        {"\n\n x1\t$2 %0", "1 2 0"},
        {"# -4 # 0 # 0", "-4 0 0"},
        // Every field is read before a negative one is refused.
        {"# 6 # -1 # 3", "error: Invalid space dimension"},
        {"# 6 # 2 # -3", "error: Invalid count"},
        {"# 6 # -1 # -3", "error: Invalid space dimension"},
        {"# 6 # -1 # x", "error: Invalid count"},
        {"# x", "error: Invalid file header"},
        {"# 2147483648 # 1 # 1", "error: Invalid file header"},
        // Any character is a marker: here ".".
        {"# 6 # 2.5 # 3", "6 2 5"},
        {"# 6 # y # 3", "error: Invalid space dimension"},
        {"", "error: Unexpected end of file"},
        {"# 6 # 2", "error: Unexpected end of file"},
        {"# 6 # 2 #", "error: Unexpected end of file"},
    };
    for (const auto& c : cases) EXPECT_EQ(header(c.text), c.read) << c.text;
}

TEST(ShapeText, CountFields) {
    const struct {
        const char* text;
        const char* read;
    } cases[] = {
        {"# 0", "0"}, {"#12 rest", "12"}, {"# -1", "error: Bad"}, {"# x", "error: Bad"},
        {"   ", "error: Unexpected end of file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(onBothStreams(c.text, [](FieldReader& in) { return std::to_string(ShapeText::readCount(in, "Bad")); }),
                  c.read)
            << c.text;
}

// A reader that has read a first field, "#1", with `left` characters after
// it, on a stream that can tell its length or on one that cannot.
struct AfterOneField {
    AfterOneField(long long left, bool seekable)
        : text("#1" + std::string(static_cast<std::size_t>(left), ' ')),
          stream(text),
          buffer(text),
          plain(&buffer),
          in(seekable ? static_cast<std::istream&>(stream) : plain, kWhere) {
        in.marker();
        in.integer("Invalid count");
    }
    const std::string text;
    std::istringstream stream;
    readertesting::NoSeek buffer;
    std::istream plain;
    FieldReader in;
};

// What requireRoom does with `vertices` vertices of `space` coordinates with
// `left` characters after the field read first: "held", or the refusal.
std::string room(int vertices, int space, long long left, bool seekable) {
    AfterOneField read(left, seekable);
    try {
        ShapeText::requireRoom(read.in, vertices, space, "Invalid count");
        return "held";
    } catch (const FileFormatError& e) {
        return "error: " + e.getWhat();
    }
}

TEST(ShapeText, CountsTheInputCannotHoldAreRefused) {
    // n vertices of d coordinates take 2 n d - 1 characters at the least (a
    // digit each, a blank between two), n line ends when d is 0.
    const struct {
        int vertices, space;
        long long least;
    } cases[] = {{1, 1, 1}, {3, 2, 11}, {1000, 3, 5999}, {5, 0, 5}, {1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertices) + " x " + std::to_string(c.space));
        EXPECT_EQ(room(c.vertices, c.space, c.least, true), "held");
        EXPECT_EQ(room(c.vertices, c.space, c.least - 1, true), "error: Invalid count");
        // A stream that cannot tell its length refuses no count by the bytes
        // it holds.
        if (c.space > 0) {
            EXPECT_EQ(room(c.vertices, c.space, 1, false), "held");
        }
    }
    // From such a stream the line ends of vertices without coordinates are
    // read: an input that ends first ends too soon.
    EXPECT_EQ(room(5, 0, 5, false), "held");
    EXPECT_EQ(room(5, 0, 4, false), "error: Unexpected end of file");
    // Nothing to hold: never refused.
    EXPECT_EQ(room(0, 3, 0, true), "held");
    // The largest counts do not overflow the bound.
    EXPECT_EQ(room(2147483647, 2147483647, 10, true), "error: Invalid count");
}

// What requireLevels does with `levels` levels and `left` characters after
// the field read first.
std::string levelsRoom(int levels, long long left) {
    AfterOneField read(left, true);
    try {
        ShapeText::requireLevels(read.in, levels, "Invalid count");
        return "held";
    } catch (const FileFormatError& e) {
        return "error: " + e.getWhat();
    }
}

TEST(ShapeText, HeightsTheInputCannotHoldAreRefused) {
    // L levels take 2 L characters at the least: a marker and a digit each,
    // with no blank between them ("#0#0").
    for (const int levels : {1, 3, 1000}) {
        SCOPED_TRACE(levels);
        EXPECT_EQ(levelsRoom(levels, 2LL * levels), "held");
        EXPECT_EQ(levelsRoom(levels, 2LL * levels - 1), "error: Invalid count");
    }
    EXPECT_EQ(levelsRoom(0, 0), "held");
    EXPECT_EQ(levelsRoom(2147483647, 10), "error: Invalid count");
}

// The room that a reader makes for a declared count grows with what it has
// read, on both kinds of stream: a count of a hundred million over a few
// values and then a word costs no more than those values (before, the room
// for the whole count was made ahead on a stream that could tell its
// length, as long as its length could hold the count).
TEST(ShapeText, RoomForACountGrowsWithWhatIsRead) {
    std::string text;
    for (int k = 0; k < 3000; ++k) text += std::to_string(k % 97) + (k % 3 == 2 ? "\n" : " ");
    text += "word " + std::string(1000000, '7');
    // f(reader) on a reader of text from a stream that can tell its length
    // and from one that cannot.
    const auto onBothStreams = [&](const std::function<void(FieldReader&)>& f) {
        for (const bool seekable : {true, false}) {
            SCOPED_TRACE(seekable ? "seekable" : "not seekable");
            std::istringstream stream(text);
            readertesting::NoSeek buffer(text);
            std::istream plain(&buffer);
            FieldReader in(seekable ? static_cast<std::istream&>(stream) : plain, kWhere);
            f(in);
        }
    };
    onBothStreams([&](FieldReader& in) {
        std::vector<float> coordinates;
        const Raised coordinateError = raisedBy([&] { in.coordinates(100000000, coordinates); });
        EXPECT_EQ(coordinateError.what, "Invalid coordinate");
        EXPECT_EQ(coordinates.size(), 3000u);
        // At most twice what was read (doubling growth) and what the text
        // held could hold (two blocks, a value and a blank in two
        // characters), far below the count.
        EXPECT_LE(coordinates.capacity(), 2 * 3000 + TextWindow::blockSize());
    });
    onBothStreams([&](FieldReader& in) {
        std::vector<unsigned int> corners;
        const Raised error = raisedBy([&] { in.indexes(300000000, 100, "Invalid corner", corners); });
        EXPECT_EQ(error.what, "Invalid corner");
        EXPECT_EQ(corners.size(), 3000u);
        EXPECT_LE(corners.capacity(), 2 * 3000 + TextWindow::blockSize());
    });
}

// ------------------------------------------------------------- write guard

// A stream buffer that takes `room` characters and then refuses, counting
// the flushes it is asked for.
struct Narrow : std::stringbuf {
    explicit Narrow(int room) : room(room) {}
    int room;
    int syncs = 0;
    int_type overflow(int_type c) override { return room-- > 0 ? std::stringbuf::overflow(c) : traits_type::eof(); }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::streamsize k = std::min<std::streamsize>(n, std::max(room, 0));
        room -= static_cast<int>(k);
        return std::stringbuf::xsputn(s, k);
    }
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

// A point set of 50 vertices of d coordinates, enough text to fail in the
// middle of.
Vertices<double> points(int d) {
    Vertices<double> v(d, 50, 0, 0);
    for (int p = 0; p < 50; ++p)
        for (int i = 0; i < d; ++i) v[p][i] = p + 0.25 * i;
    return v;
}

// Each writer on such a shape.
struct Writer {
    const char* where;
    void (*write)(std::ostream&);
};

const Writer kWriters[] = {
    {"void Vertices<T>::write(ostream&) const", [](std::ostream& os) { points(2).write(os); }},
    {"void TriMesh<T>::write(ostream&) const", [](std::ostream& os) { TriMesh<double>(points(3)).write(os); }},
    {"void VertexStack<T>::write(ostream&) const",
     [](std::ostream& os) {
         VertexStack<double> s;
         s.append(points(2));
         s.write(os);
     }},
};

TEST(ShapeText, EveryWriterIsGuardedAlike) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.where);
        // Failed before: the stream's own failure, nothing written.
        std::ostringstream failed;
        failed.setstate(std::ios::failbit);
        EXPECT_THROW(w.write(failed), std::ios_base::failure);
        EXPECT_EQ(failed.str(), "");

        // Failing while writing: FileWriteError, the mask left set.
        Narrow narrow(20);
        std::ostream cut(&narrow);
        expectError<FileWriteError>([&] { w.write(cut); }, w.where, "Undocumented file write error", inFile(""));
        EXPECT_EQ(cut.exceptions(), std::ios::badbit | std::ios::failbit | std::ios::eofbit);

        // Written: the caller's mask back, one flush for the whole text.
        Narrow wide(1 << 20);
        std::ostream whole(&wide);
        whole.exceptions(std::ios::badbit);
        w.write(whole);
        EXPECT_EQ(whole.exceptions(), std::ios::badbit);
        EXPECT_EQ(wide.syncs, 1);
        EXPECT_EQ(wide.str().substr(0, 2), "# ");
    }
}

TEST(ShapeText, OtherErrorsPassTheGuardWithTheMaskRestored) {
    std::ostringstream os;
    os.exceptions(std::ios::badbit);
    EXPECT_THROW(ShapeText::guardedWrite(os, "w", [&] {
                     os << "part";
                     throw SizeError();
                 }),
                 SizeError);
    EXPECT_EQ(os.exceptions(), std::ios::badbit);
    EXPECT_EQ(os.str(), "part");
}


// ------------------------------------------- saved and loaded bit for bit

template <typename T>
class ShapeFileValues : public ::testing::Test {};
TYPED_TEST_SUITE(ShapeFileValues, RealTypes);

// The lines of text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);) lines.push_back(line);
    return lines;
}

// Every digit of x, written by the C library.
template <typename T>
std::string everyDigit(T x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*Lg", std::numeric_limits<T>::max_digits10, static_cast<long double>(x));
    return text;
}

TYPED_TEST(ShapeFileValues, EveryKindLoadsBackBitForBit) {
    // Coordinates that need every digit of the type: raw random bits,
    // subnormals, the largest finite value, negative zero, offsets of 1e5 to
    // 1e15 with a small spread. Saved through the shape core and loaded by
    // the kind's own reader, every coordinate comes back as it was.
    using T = TypeParam;
    const std::vector<T> values = digitstesting::hardValues<T>(400, 17u);
    Sandbox dir;
    const int n = 60;
    std::vector<std::unique_ptr<Shape<T>>> shapes;
    shapes.emplace_back(new Vertices<T>(3, n, 0, 0));
    shapes.emplace_back(new Curve<T>(2, n, 0, 0, false));
    shapes.emplace_back(new Curve<T>(3, n, 0, 0, true));
    shapes.emplace_back(new VertexStack<T>(3, 4, n / 4, 0, 0));
    shapes.emplace_back(new CurveStack<T>(2, 5, n / 5, 0, 0, true));
    shapes.emplace_back(new QuadMesh<T>(3, 3, n / 3, 0, 0, false));
    TriMesh<T>* mesh = new TriMesh<T>(3, n, 0, 0);
    for (unsigned int k = 0; k + 2 < static_cast<unsigned int>(n); k += 3) mesh->addTriangle(k, k + 1, k + 2);
    shapes.emplace_back(mesh);
    std::size_t next = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        Shape<T>& s = *shapes[i];
        Vector<T> x(static_cast<unsigned int>(s.getNumVertices() * s.getSpace()));
        for (int k = 0; k < x.getSize(); ++k) x[k] = values[next++ % values.size()];
        s.fromVector(x);
        const std::string path = dir / ("s" + std::to_string(i));
        s.save(path, false);
        std::unique_ptr<Shape<T>> back(Shape<T>::loadFile(path + "." + std::string(i == 0 ? "vx" : i <= 2 ? "cv" : i == 3 ? "vs" : i == 4 ? "cs" : i == 5 ? "qm" : "tm")));
        SCOPED_TRACE(std::to_string(i));
        ASSERT_EQ(back->getShapeType(), s.getShapeType());
        const Vector<T> y = back->toVector();
        ASSERT_EQ(y.getSize(), x.getSize());
        int wrong = 0;
        for (int k = 0; k < x.getSize(); ++k)
            if (!digitstesting::same(y[k], x[k]) && wrong++ < 5)
                ADD_FAILURE() << "coordinate " << k << ": " << everyDigit(x[k]) << " came back as " << everyDigit(y[k]);
    }

    // The mesh's normals too: the file holds them exactly, and the reader
    // takes them as from a file holding every digit of them, before it
    // scales them to unit length as it does any normals.
    mesh->computeNormals();
    for (int k = 0; k < n; ++k) {
        Vector<T> normal(3u);
        for (int c = 0; c < 3; ++c) normal[c] = values[next++ % values.size()];
        mesh->setNormal(k, normal);
    }
    std::ostringstream written;
    mesh->write(written);
    const std::vector<std::string> lines = linesOf(written.str());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(3 + n + 1 + n / 3 + 1 + n));
    std::string full = "# 8\n# 3\n# " + std::to_string(n) + "\n";
    for (int k = 0; k < n; ++k) {
        for (int c = 0; c < 3; ++c) full += everyDigit((*mesh)[k][c]) + " ";
        full += "\n";
    }
    for (int t = 0; t <= n / 3; ++t) full += lines[static_cast<std::size_t>(3 + n + t)] + "\n";
    full += "# 1\n";
    for (int k = 0; k < n; ++k) {
        std::istringstream line(lines[static_cast<std::size_t>(3 + n + 1 + n / 3 + 1 + k)]);
        for (int c = 0; c < 3; ++c) {
            std::string field;
            line >> field;
            EXPECT_TRUE(digitstesting::same(digitstesting::convert<T>(field), mesh->getNormal(k)[c])) << field;
            full += everyDigit(mesh->getNormal(k)[c]) + " ";
        }
        full += "\n";
    }
    TriMesh<T> fromShort;
    TriMesh<T> fromFull;
    std::istringstream shortText(written.str());
    std::istringstream fullText(full);
    fromShort.read(shortText);
    fromFull.read(fullText);
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(digitstesting::same(fromShort[k][c], (*mesh)[k][c]));
            EXPECT_TRUE(digitstesting::same(fromShort.getNormal(k)[c], fromFull.getNormal(k)[c]));
        }
}

}  // namespace
