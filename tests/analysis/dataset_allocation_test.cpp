// Tables under allocation failures: every allocation of this test program is
// counted, and can be made to fail after a budget of successful ones.

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/allocationhook.h"
#include "common/datasettesting.h"
#include "common/localetesting.h"
#include "common/sandbox.h"

using namespace testkit;

namespace {

// The two ways allocations fail: from the k-th on, every one until the
// call gives up, or only the k-th (a failure that something swallows is then
// followed by allocations that work, and must not pass unnoticed).
const bool kFailureModes[] = {false, true};

// Tries call with 0, 1, 2, ... allocations allowed until it succeeds, the
// allocation past them failing, alone when once is set; after every failed
// try, the tables watched hold what they held, their cells where they were,
// and nothing that the try allocated is left. Returns the tries that
// failed.
long failEachAllocation(const std::function<void()>& call, const std::vector<const DataSet*>& watched, bool once) {
    return testkit::failEachAllocation(
        call,
        [&] {
            std::vector<std::pair<std::string, std::vector<const void*>>> states;
            for (const DataSet* t : watched) states.emplace_back(tableState(*t), cellStorage(*t));
            return states;
        },
        once);
}

template <typename T>
class DataSetAllocationTest : public ::testing::Test {};
using ColumnTypes = ::testing::Types<int, long, float, double, long double, std::string>;
TYPED_TEST_SUITE(DataSetAllocationTest, ColumnTypes);

// A table of rows rows: the column x of T filled row by row (its storage
// grows by doubling, so it has room to spare after 5 rows, none after 8),
// the column y of T set whole (its storage holds exactly its cells), a
// string column and a long double one.
template <typename T>
DataSet table(int rows, int& counter) {
    DataSet t;
    Vector<T> whole(static_cast<unsigned int>(rows));
    for (int r = 0; r < rows; ++r) {
        t.setValue<T>("x", r, nthValue<T>(counter++));
        t.setValue<std::string>("name", r, nthValue<std::string>(counter++));
        t.setValue<long double>("e", r, nthValue<long double>(counter++));
        whole[r] = nthValue<T>(counter++);
    }
    t.setValues<T>("y", whole);
    return t;
}

// An append that fails for want of memory leaves the table as it was,
// every cell where it was, and nothing behind, wherever it fails: with the
// columns growing in new storage or within their own, with new columns, and
// appended to itself. Once it succeeds it gives what storing each cell
// with setValue gives.
TYPED_TEST(DataSetAllocationTest, AFailedAppendChangesNothing) {
    using T = TypeParam;
    int counter = 0;
    const DataSet three = table<T>(3, counter);
    DataSet withNew = table<T>(2, counter);
    withNew.setValue<T>("only there", 1, nthValue<T>(counter++));
    withNew.setValue<std::string>("only there too", 0, nthValue<std::string>(counter++));
    const struct {
        const char* name;
        int rows;
        const DataSet* other;  // null: the table itself
    } cases[] = {
        {"5 rows and 3 more (x has room, y not)", 5, &three},
        {"8 rows and 3 more (no column has room)", 8, &three},
        {"5 rows and 2 more with new columns", 5, &withNew},
        {"5 rows appended to themselves", 5, nullptr},
        {"8 rows appended to themselves", 8, nullptr},
    };
    for (const auto& c : cases)
        for (const bool once : kFailureModes) {
            SCOPED_TRACE(c.name);
            DataSet t = table<T>(c.rows, counter);
            const DataSet& other = c.other ? *c.other : t;
            DataSet expected(t);
            appendCellByCell(expected, other);
            const std::vector<const DataSet*> watched =
                c.other ? std::vector<const DataSet*>{&t, c.other} : std::vector<const DataSet*>{&t};
            EXPECT_GT(failEachAllocation([&] { t.append(other); }, watched, once), 0);
            EXPECT_EQ(tableState(t), tableState(expected));
        }
}

// setValues on a string column whose cells need memory of their own: a
// failure part way leaves every cell as it was, and nothing that the try
// allocated behind; also for a new column, and where some cells take their
// texts in their own storage and others need new storage.
TEST(DataSetAllocation, AFailedSetValuesChangesNothing) {
    int counter = 0;
    DataSet t = table<std::string>(4, counter);
    Vector<std::string> six(6u), two(2u), mixed(4u);
    for (int k = 0; k < 6; ++k) six[k] = nthValue<std::string>(counter++);
    for (int k = 0; k < 2; ++k) two[k] = nthValue<std::string>(counter++);
    const std::string one = nthValue<std::string>(counter++);
    // Texts that the cells' storage holds (short ones) and texts that it
    // does not (longer than any cell), in turn.
    const std::string longest(200, 'l');
    for (int k = 0; k < 4; ++k) mixed[k] = k % 2 == 0 ? std::string("short") : longest + std::to_string(k);
    const struct {
        const char* name;
        std::function<void(DataSet&)> call;
    } cases[] = {
        {"one value into every row", [&](DataSet& d) { d.setValues<std::string>("name", one); }},
        {"one value into a new column", [&](DataSet& d) { d.setValues<std::string>("new", one); }},
        {"more values than the column holds", [&](DataSet& d) { d.setValues<std::string>("y", six); }},
        {"fewer values than the column holds", [&](DataSet& d) { d.setValues<std::string>("x", two); }},
        {"values into a new column", [&](DataSet& d) { d.setValues<std::string>("new", six); }},
        {"the column into itself", [&](DataSet& d) { d.setValues<std::string>("x", d.getValues<std::string>("x")); }},
        {"texts that fit their cells and texts that do not", [&](DataSet& d) { d.setValues<std::string>("x", mixed); }},
        {"one text longer than every cell", [&](DataSet& d) { d.setValues<std::string>("name", longest); }},
    };
    for (const auto& c : cases)
        for (const bool once : kFailureModes) {
            SCOPED_TRACE(c.name);
            DataSet d(t);
            DataSet expected(t);
            c.call(expected);
            failEachAllocation([&] { c.call(d); }, {&d}, once);
            EXPECT_EQ(tableState(d), tableState(expected));
        }
}

// The other calls that change a table, on tables with string cells that
// need memory of their own: a failure leaves the table as it was and
// nothing behind; a copy that fails leaves nothing.
TEST(DataSetAllocation, OtherChangesThatFailChangeNothing) {
    int counter = 0;
    const DataSet source = table<std::string>(5, counter);
    const std::string kept = source.getValue<std::string>("x", 2);
    std::ostringstream text;
    text << source;
    // Made once: a locale that fails to be made leaves its facet behind.
    const std::locale commaLocale = localetesting::commaLocale();
    std::ostringstream comma;
    comma.imbue(commaLocale);
    comma << table<double>(5, counter);
    const std::string commaText = comma.str();
    Sandbox dir;
    const std::string path = dir / "table.data";
    source.save(path, false);
    const struct {
        const char* name;
        std::function<void(DataSet&)> call;
    } cases[] = {
        {"copy", [&](DataSet&) { DataSet copy(source); }},
        {"assignment", [&](DataSet& d) { d = source; }},
        {"crop", [&](DataSet& d) { d.crop<std::string>("x", d.getValue<std::string>("x", 1)); }},
        {"setValue past the end", [&](DataSet& d) { d.setValue<std::string>("y", 9, kept); }},
        {"setValue in a new column", [&](DataSet& d) { d.setValue<std::string>("new", 3, kept); }},
        {"reading from a stream that raises", [&](DataSet& d) {
             std::istringstream in(text.str());
             in.exceptions(std::ios_base::badbit);
             in >> d;
         }},
        // The failure shows as the stream's bad bit: turned into the
        // exception the tries look for.
        {"reading from a stream that does not raise", [&](DataSet& d) {
             std::istringstream in(text.str());
             in >> d;
             if (in.bad()) throw std::bad_alloc();
         }},
        // Numbers with digit groups: the extraction of each allocates.
        {"reading numbers in a locale with digit groups", [&](DataSet& d) {
             std::istringstream in(commaText);
             in.imbue(commaLocale);
             in.exceptions(std::ios_base::badbit);
             in >> d;
         }},
        {"loading", [&](DataSet& d) { d.load(path); }},
    };
    for (const auto& c : cases)
        for (const bool once : kFailureModes) {
            SCOPED_TRACE(c.name);
            DataSet d = table<std::string>(3, counter);
            DataSet expected(d);
            c.call(expected);
            EXPECT_GT(failEachAllocation([&] { c.call(d); }, {&d, &source}, once), 0);
            EXPECT_EQ(tableState(d), tableState(expected));
        }
}

}  // namespace
