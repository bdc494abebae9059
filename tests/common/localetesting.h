#ifndef SHAPEKIT_TESTS_COMMON_LOCALETESTING_H
#define SHAPEKIT_TESTS_COMMON_LOCALETESTING_H

// A locale that writes numbers as many European ones do, built from a
// numpunct facet so that the tests need no locale installed on the machine:
// "," as the decimal point and "." between groups of three digits
// (1234.5 is "1.234,5").

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "common/errortesting.h"
#include "common/readertesting.h"

namespace localetesting {

struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

inline std::locale commaLocale() { return std::locale(std::locale::classic(), new CommaDecimals); }

// Makes the comma locale the global one for its lifetime.
class GlobalCommaLocale {
public:
    GlobalCommaLocale() : saved(std::locale::global(commaLocale())) {}
    ~GlobalCommaLocale() { std::locale::global(saved); }
    GlobalCommaLocale(const GlobalCommaLocale&) = delete;
    GlobalCommaLocale& operator=(const GlobalCommaLocale&) = delete;

private:
    std::locale saved;
};

// The text s writes to a stream with locale.
template <class S>
std::string writtenIn(const S& s, const std::locale& locale) {
    std::ostringstream os;
    os.imbue(locale);
    s.write(os);
    return os.str();
}

// A shape read from classicText, written to a stream with the comma locale
// (whose text must hold each of pieces), reads back from such a stream, one
// that can tell its length and one that cannot, as the same shape: written
// in the classic format it gives the same text as the original.
template <class S>
void expectRoundTripInCommaLocale(const std::string& classicText, const std::vector<std::string>& pieces) {
    S original;
    std::istringstream in(classicText);
    original.read(in);
    const std::string reference = writtenIn(original, std::locale::classic());
    const std::string comma = writtenIn(original, commaLocale());
    for (const std::string& piece : pieces) EXPECT_NE(comma.find(piece), std::string::npos) << piece << " in\n" << comma;
    readertesting::forBothStreams(comma, [&](std::istream& is) {
        is.imbue(commaLocale());
        S back;
        const testkit::Raised error = testkit::raisedBy([&] { back.read(is); });
        if (error) {
            ADD_FAILURE() << error.what << " reading\n" << comma;
            return;
        }
        EXPECT_EQ(writtenIn(back, std::locale::classic()), reference);
    });
}

}  // namespace localetesting

#endif
