#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <locale>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/dataset.h"
#include "common/builders.h"
#include "common/datasettesting.h"
#include "common/errortesting.h"
#include "common/localetesting.h"
#include "common/sandbox.h"
#include "common/unreadablefiles.h"
#include "support/fileformaterror.h"
#include "support/filereaderror.h"
#include "support/filewriteerror.h"
#include "support/nameerror.h"
#include "support/typeerror.h"
#include "support/valueerror.h"

using namespace testkit;

namespace {

const char* const kGetValue = "const T& DataSet::getValue(const string &, int) const";

std::string written(const DataSet& t) {
    std::ostringstream os;
    os << t;
    return os.str();
}

DataSet readText(const std::string& text, char sep = '\t') {
    DataSet t;
    t.setFieldSeparator(sep);
    std::istringstream in(text);
    in >> t;
    return t;
}

// ---------------------------------------------------------------------------
// Table state

TEST(DataSetTest, NewTableIsEmptyWithTabSeparator) {
    DataSet t;
    EXPECT_EQ(t.numRows(), 0);
    const Vector<int> s = t.size();
    ASSERT_EQ(s.getSize(), 2);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 0);
    EXPECT_TRUE(t.variableNames().empty());
    EXPECT_EQ(t.columnTypes(), "");
    EXPECT_EQ(t.getFieldSeparator(), '\t');
}

TEST(DataSetTest, SetValueGrowsColumnAndSetsRowCountToItsNewLength) {
    DataSet t;
    t.setValue<float>("eigenValues", 4, 2.5f);
    ASSERT_EQ(t.variableNames().size(), 1u);
    EXPECT_EQ(t.columnTypes(), "%f");
    EXPECT_EQ(t.getValues<float>("eigenValues").getSize(), 5);
    EXPECT_EQ(t.getValue<float>("eigenValues", 4), 2.5f);
    // Values created by growth and never set are zero.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(t.getValue<float>("eigenValues", r), 0.0f) << r;
    EXPECT_EQ(t.numRows(), 5);

    // A second, shorter column sets the row count to its own length.
    t.setValue<float>("propVariance", 1, 0.25f);
    EXPECT_EQ(t.numRows(), 2);
    EXPECT_EQ(t.size()[1], 2);

    // A row the column already holds leaves the row count alone.
    t.setValue<float>("eigenValues", 3, 7.0f);
    EXPECT_EQ(t.numRows(), 2);
    EXPECT_EQ(t.getValue<float>("eigenValues", 3), 7.0f);
    EXPECT_EQ(t.getValue<float>("eigenValues", 4), 2.5f);

    // Growth of a string column gives empty strings.
    t.setValue<std::string>("Shape", 2, "c");
    EXPECT_EQ(t.getValue<std::string>("Shape", 0), "");
    EXPECT_EQ(t.getValue<std::string>("Shape", 1), "");
    EXPECT_EQ(t.numRows(), 3);
    EXPECT_EQ(t.columnTypes(), "%f%f%s");
}

TEST(DataSetTest, SetValuesForms) {
    Vector<float> v(3);
    v[0] = 1.0f;
    v[1] = 2.0f;
    v[2] = 3.0f;
    DataSet fresh;
    fresh.setValues<float>("x", 9.0f);  // 0 rows: nothing, not even the column
    EXPECT_TRUE(fresh.variableNames().empty());
    fresh.setValues<float>("x", Vector<float>());
    EXPECT_TRUE(fresh.variableNames().empty());

    fresh.setValues<float>("x", v);
    ASSERT_EQ(fresh.numRows(), 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(fresh.getValue<float>("x", k), v[k]);

    fresh.setValues<long>("id", 42L);
    ASSERT_EQ(fresh.getValues<long>("id").getSize(), 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(fresh.getValue<long>("id", k), 42L);
    EXPECT_EQ(fresh.numRows(), 3);
    EXPECT_EQ(fresh.columnTypes(), "%f%ld");
}

TEST(DataSetTest, SetValueFromItsOwnColumnSurvivesGrowth) {
    DataSet t;
    t.setValue<std::string>("s", 0, "a long enough string to live on the heap");
    t.setValue<std::string>("s", 5, t.getValue<std::string>("s", 0));
    EXPECT_EQ(t.getValue<std::string>("s", 5), "a long enough string to live on the heap");
    t.setValues<std::string>("s", t.getValues<std::string>("s"));
    EXPECT_EQ(t.numRows(), 6);
}

// Text cells take texts that fit the storage they hold in place and the
// others as copies: in both ways, mixed in one call, every cell ends with its
// new text, in both forms, growing the column or not, and from a cell of the
// column itself.
TEST(DataSetTest, SetValuesOfTextsThatFitTheirCellsOrNot) {
    const std::string shortText = "s", heap(60, 'h'), longer(100, 'l'), medium(30, 'm');
    auto column = [&] {
        DataSet t;
        const std::string cells[] = {shortText, heap, "", longer};
        for (int r = 0; r < 4; ++r) t.setValue<std::string>("x", r, cells[r]);
        return t;
    };
    auto texts = [](std::vector<std::string> values) {
        Vector<std::string> v(static_cast<unsigned int>(values.size()));
        for (std::size_t k = 0; k < values.size(); ++k) v[static_cast<int>(k)] = values[k];
        return v;
    };
    const std::string within(20, 'w'), beyond(80, 'b');
    const struct {
        const char* name;
        Vector<std::string> values;
    } vectors[] = {
        {"each cell longer or shorter", texts({beyond, "t", medium, within})},
        {"fewer values", texts({longer, shortText})},
        {"more values, the column grows", texts({"u", beyond, within, "", medium, longer})},
    };
    for (const auto& c : vectors) {
        SCOPED_TRACE(c.name);
        DataSet t = column();
        t.setValues<std::string>("x", c.values);
        const Vector<std::string>& x = t.getValues<std::string>("x");
        ASSERT_EQ(x.getSize(), std::max(4, c.values.getSize()));
        EXPECT_EQ(t.numRows(), std::max(4, c.values.getSize()));
        for (int k = 0; k < c.values.getSize(); ++k) EXPECT_EQ(x[k], c.values[k]) << "row " << k;
        const std::string kept[] = {shortText, heap, "", longer};
        for (int k = c.values.getSize(); k < 4; ++k) EXPECT_EQ(x[k], kept[k]) << "row " << k;
    }
    for (const std::string& one : {shortText, medium, beyond}) {
        DataSet t = column();
        t.setValues<std::string>("x", one);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(t.getValue<std::string>("x", k), one) << one.size() << " characters";
    }
    // One cell's text into every cell, itself included.
    DataSet t = column();
    t.setValues<std::string>("x", t.getValue<std::string>("x", 3));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.getValue<std::string>("x", k), longer) << "row " << k;
}

TEST(DataSetTest, HandedOutColumnsStayTheColumn) {
    DataSet t;
    for (int r = 0; r < 3; ++r) t.setValue<int>("x", r, 10 + r);
    Vector<int>& x = t.data<int>("x");
    const Vector<int>& same = t.getValues<int>("x");
    EXPECT_EQ(&x, &same);
    ASSERT_EQ(x.getSize(), 3);
    EXPECT_EQ(x[2], 12);
    // Growth and stores after the hand-out show through the reference, and
    // changes through the reference show in the table.
    t.setValue<int>("x", 5, 7);
    ASSERT_EQ(x.getSize(), 6);
    EXPECT_EQ(x[4], 0);
    EXPECT_EQ(x[5], 7);
    x[1] = -1;
    EXPECT_EQ(t.getValue<int>("x", 1), -1);
    t.setValues<int>("x", 3);
    EXPECT_EQ(x[0], 3);
    EXPECT_EQ(x[5], 3);
    x.setSize(2);
    EXPECT_EQ(t.getValues<int>("x").getSize(), 2);
    expectError<ValueError>([&] { t.getValue<int>("x", 2); }, kGetValue, "Row index out of range");
}

TEST(DataSetTest, GrowthOfAHandedOutColumnAfterItShrankGivesFreshCells) {
    // Cells that growth creates are zero or empty, also where the column's
    // storage still holds values from before it was shrunk through the
    // reference.
    DataSet t;
    Vector<std::string>& names = t.data<std::string>("name");
    Vector<double>& values = t.data<double>("value");
    for (int r = 0; r < 10; ++r) {
        t.setValue<std::string>("name", r, "row " + std::to_string(r));
        t.setValue<double>("value", r, r + 0.5);
    }
    names.resize(9);
    values.resize(9);
    t.setValue<std::string>("name", 12, "twelve");
    t.setValue<double>("value", 12, 12.0);
    ASSERT_EQ(names.getSize(), 13);
    ASSERT_EQ(values.getSize(), 13);
    EXPECT_EQ(names[8], "row 8");
    EXPECT_EQ(values[8], 8.5);
    for (int r = 9; r < 12; ++r) {
        EXPECT_EQ(t.getValue<std::string>("name", r), "") << r;
        EXPECT_EQ(t.getValue<double>("value", r), 0.0) << r;
    }
    EXPECT_EQ(names[12], "twelve");
    EXPECT_EQ(t.numRows(), 13);
}

// ---------------------------------------------------------------------------
// References into columns

// A value for row r of a column of T, different for every row and from the
// zero or empty text that growth gives; texts long enough to live on the
// heap, so that a stale reference reads freed memory.
template <typename T>
T cellValue(int r) {
    if constexpr (std::is_same<T, std::string>::value)
        return "a cell long enough to live on the heap, row " + std::to_string(r);
    else
        return static_cast<T>(3 * r + 1.5);
}

template <typename T>
class DataSetReferenceTest : public ::testing::Test {};
using ColumnTypes = ::testing::Types<int, long, float, double, long double, std::string>;
TYPED_TEST_SUITE(DataSetReferenceTest, ColumnTypes);

// A reference or pointer that getValue, data or getValues gives names the
// same cell, and stays valid, across every call that neither grows its
// column nor replaces the table: each first call that hands one out, then
// each second call, on a fresh table.
TYPED_TEST(DataSetReferenceTest, CellsStayPutUntilTheirColumnGrows) {
    using T = TypeParam;
    const int rows = 3;
    const struct {
        const char* name;
        std::function<const T*(const DataSet&, DataSet&)> call;
    } firsts[] = {
        {"getValue", [](const DataSet&, DataSet& t) { return &t.getValue<T>("x", 1); }},
        {"getValue, const table", [](const DataSet& c, DataSet&) { return &c.getValue<T>("x", 1); }},
        {"data", [](const DataSet&, DataSet& t) { return &t.data<T>("x")[1]; }},
        {"data, const table", [](const DataSet& c, DataSet&) { return c.data<T>("x").data() + 1; }},
        {"getValues", [](const DataSet&, DataSet& t) { return &t.getValues<T>("x")[1]; }},
        {"getValues, const table", [](const DataSet& c, DataSet&) { return c.getValues<T>("x").data() + 1; }},
    };
    Sandbox dir;
    const struct {
        const char* name;
        std::function<void(const DataSet&, DataSet&)> call;
    } seconds[] = {
        {"getValue", [](const DataSet&, DataSet& t) { t.getValue<T>("x", 0); }},
        {"getValue, const table", [](const DataSet& c, DataSet&) { c.getValue<T>("x", 2); }},
        {"data", [](const DataSet&, DataSet& t) { t.data<T>("x"); }},
        {"data, const table", [](const DataSet& c, DataSet&) { c.data<T>("x"); }},
        {"getValues", [](const DataSet&, DataSet& t) { t.getValues<T>("x"); }},
        {"getValues, const table", [](const DataSet& c, DataSet&) { c.getValues<T>("x"); }},
        {"getValues of another column", [](const DataSet& c, DataSet&) { c.getValues<int>("other"); }},
        {"writer", [](const DataSet& c, DataSet&) { written(c); }},
        {"save", [&dir](const DataSet& c, DataSet&) { c.save(dir / "t.data", true); }},
        {"names, sizes and types",
         [](const DataSet& c, DataSet&) {
             EXPECT_EQ(c.variableNames().size(), 2u);
             EXPECT_EQ(c.size()[0], c.numRows());
             EXPECT_EQ(c.columnTypes().empty(), false);
             EXPECT_EQ(c.getFieldSeparator(), '\t');
         }},
        {"copy and assignment from the table",
         [](const DataSet& c, DataSet&) {
             DataSet copy(c);
             copy = c;
             copy.crop<int>("other", 0);
         }},
        {"append of the table to another", [](const DataSet& c, DataSet&) { DataSet().append(c); }},
        {"append of a table without the column",
         [](const DataSet&, DataSet& t) {
             DataSet other;
             other.setValue<int>("other", 1, 5);
             other.setValue<double>("new", 0, 1.0);
             t.append(other);
         }},
        {"failed calls",
         [](const DataSet& c, DataSet& t) {
             EXPECT_THROW(c.getValue<T>("x", rows), ValueError);
             EXPECT_THROW(c.getValues<T>("absent"), NameError);
             EXPECT_THROW(c.data<std::string>("other"), TypeError);
             EXPECT_THROW(t.setValue<T>("x", -1, cellValue<T>(9)), ValueError);
         }},
        {"setValue within the column", [](const DataSet&, DataSet& t) { t.setValue<T>("x", 0, cellValue<T>(0)); }},
        {"setValues within the column", [](const DataSet&, DataSet& t) { t.setValues<T>("x", t.getValues<T>("x")); }},
        {"another column created and grown",
         [](const DataSet&, DataSet& t) {
             t.data<double>("new");
             t.setValue<double>("new", 100, 1.0);
             t.setValue<int>("other", 100, 1);
         }},
    };
    for (const auto& first : firsts)
        for (const auto& second : seconds) {
            const std::string label = std::string(first.name) + ", then " + second.name;
            DataSet t;
            for (int r = 0; r < rows; ++r) {
                t.setValue<T>("x", r, cellValue<T>(r));
                t.setValue<int>("other", r, r);
            }
            const DataSet& c = t;
            const T* cell = first.call(c, t);
            second.call(c, t);
            EXPECT_EQ(*cell, cellValue<T>(1)) << label;
            EXPECT_EQ(cell, &t.getValue<T>("x", 1)) << label;
            EXPECT_EQ(cell, &t.data<T>("x")[1]) << label;
        }
}

TEST(DataSetTest, RowByRowFillingOfManyRowsAndColumns) {
    // Rows appended one at a time, as a score table is built, and columns
    // created by the thousand, each found again by name.
    const int rows = 20000;
    const int cols = 5000;
    DataSet t;
    for (int r = 0; r < rows; ++r) t.setValue<std::string>("Shape", r, "s" + std::to_string(r));
    for (int c = 0; c < cols; ++c) t.setValue<int>("PC" + std::to_string(c), c % 7, c);
    ASSERT_EQ(t.variableNames().size(), static_cast<std::size_t>(cols) + 1);
    EXPECT_EQ(t.numRows(), (cols - 1) % 7 + 1);  // set by the last growth, of the last column
    EXPECT_EQ(t.getValues<std::string>("Shape").getSize(), rows);
    EXPECT_EQ(t.getValue<std::string>("Shape", rows - 1), "s" + std::to_string(rows - 1));
    for (int c : {0, 1, 2345, cols - 1}) {
        const std::string name = "PC" + std::to_string(c);
        EXPECT_EQ(t.getValue<int>(name, c % 7), c) << name;
        EXPECT_EQ(t.variableNames()[static_cast<std::size_t>(c) + 1], name);
    }
}

TEST(DataSetTest, NamesAreFoundAfterEveryWholeTableChange) {
    DataSet a;
    a.setValue<int>("a1", 0, 1);
    a.setValue<std::string>("a2", 1, "x");
    DataSet b;
    b.setValue<double>("b1", 0, 2.5);

    a.swap(b);
    EXPECT_EQ(a.getValue<double>("b1", 0), 2.5);
    expectError<NameError>([&] { a.getValue<int>("a1", 0); }, kGetValue, "Variable name not found");
    EXPECT_EQ(b.getValue<std::string>("a2", 1), "x");
    expectError<NameError>([&] { b.getValue<double>("b1", 0); }, kGetValue, "Variable name not found");

    a = b;
    EXPECT_EQ(a.getValue<int>("a1", 0), 1);
    expectError<NameError>([&] { a.getValue<double>("b1", 0); }, kGetValue, "Variable name not found");
    // A new column after a copy goes after the copied ones.
    a.setValue<int>("a3", 0, 3);
    EXPECT_EQ(a.variableNames(), (std::vector<std::string>{"a1", "a2", "a3"}));
    expectError<NameError>([&] { b.getValue<int>("a3", 0); }, kGetValue, "Variable name not found");

    const int keys[] = {4, 5, 4};
    DataSet c;
    for (int r = 0; r < 3; ++r) {
        c.setValue<int>("key", r, keys[r]);
        c.setValue<int>("row", r, r);
    }
    c.crop<int>("key", 4);
    EXPECT_EQ(c.getValue<int>("row", 1), 2);
    c.setValue<int>("more", 0, 9);
    EXPECT_EQ(c.variableNames(), (std::vector<std::string>{"key", "row", "more"}));

    c.clear();
    expectError<NameError>([&] { c.getValue<int>("key", 0); }, kGetValue, "Variable name not found");
    c.setValue<int>("key", 0, 1);
    EXPECT_EQ(c.variableNames(), std::vector<std::string>{"key"});

    std::istringstream in("p\tq\n1\t2\n");
    in >> c;
    expectError<NameError>([&] { c.getValue<int>("key", 0); }, kGetValue, "Variable name not found");
    EXPECT_EQ(c.getValue<int>("q", 0), 2);
}

TEST(DataSetTest, ColumnTypesOfEveryElementType) {
    DataSet t;
    t.setValue<int>("i", 0, 1);
    t.setValue<long>("l", 0, 2L);
    t.setValue<float>("f", 0, 3.0f);
    t.setValue<double>("d", 0, 4.0);
    t.setValue<long double>("e", 0, 5.0L);
    t.setValue<std::string>("s", 0, "x");
    EXPECT_EQ(t.columnTypes(), "%d%ld%f%lf%s");
    const std::vector<std::string> names = {"i", "l", "f", "d", "e", "s"};
    EXPECT_EQ(t.variableNames(), names);
}

// Every misuse raises the listed class with exact texts and leaves the table
// as it was.
TEST(DataSetTest, AccessorErrors) {
    DataSet t;
    t.setValue<float>("f", 1, 1.0f);
    const std::string getValues = "const Vector<T>& DataSet::getValues(const string &) const";
    const std::string getValue = kGetValue;
    const std::string data = "Vector<T>& DataSet::data(const string &) const";
    const std::string setValue = "void DataSet::setValue(const string &, int, const T&)";
    const std::string append = "void DataSet::append(const DataSet&)";
    const int intMax = std::numeric_limits<int>::max();
    // Rows whose column g would be appended before f refused them.
    DataSet otherTypes;
    otherTypes.setValue<float>("g", 1, 2.0f);
    otherTypes.setValue<int>("f", 1, 3);
    struct Case {
        const char* label;
        std::function<void()> call;
        ErrorCheck expect;
        std::string where;
        std::string what;
    };
    const Case cases[] = {
        {"getValues absent", [&] { t.getValues<float>("cpropVariance"); }, errorCheck<NameError>, getValues,
         "Variable name not found"},
        {"crop absent", [&] { t.crop<float>("nope", 1.0f); }, errorCheck<NameError>, getValues,
         "Variable name not found"},
        {"getValues wrong type", [&] { t.getValues<double>("f"); }, errorCheck<TypeError>, getValues,
         "Column 'f' holds another element type"},
        {"data wrong type", [&] { t.data<int>("f"); }, errorCheck<TypeError>, data,
         "Column 'f' holds another element type"},
        {"setValue wrong type", [&] { t.setValue<std::string>("f", 0, "x"); }, errorCheck<TypeError>, data,
         "Column 'f' holds another element type"},
        {"getValue absent", [&] { t.getValue<float>("g", 0); }, errorCheck<NameError>, getValue,
         "Variable name not found"},
        {"getValue past end", [&] { t.getValue<float>("f", 2); }, errorCheck<ValueError>, getValue,
         "Row index out of range"},
        {"getValue negative", [&] { t.getValue<float>("f", -1); }, errorCheck<ValueError>, getValue,
         "Row index out of range"},
        {"setValue negative", [&] { t.setValue<float>("f", -1, 2.0f); }, errorCheck<ValueError>, setValue,
         "Row index out of range"},
        // A column holds at most the largest int of cells.
        {"setValue at the largest int", [&] { t.setValue<float>("f", intMax, 2.0f); }, errorCheck<ValueError>,
         setValue, "Row index out of range"},
        {"setValue at the largest int, new column", [&] { t.setValue<float>("g", intMax, 2.0f); },
         errorCheck<ValueError>, setValue, "Row index out of range"},
        {"append of another element type", [&] { t.append(otherTypes); }, errorCheck<TypeError>, append,
         "Column 'f' holds another element type"},
    };
    for (const Case& c : cases) {
        c.expect(c.call, c.where, c.what, labelled(c.label));
        EXPECT_EQ(t.variableNames().size(), 1u) << c.label;
        EXPECT_EQ(t.numRows(), 2) << c.label;
        EXPECT_EQ(t.getValues<float>("f").getSize(), 2) << c.label;
        EXPECT_EQ(t.getValue<float>("f", 1), 1.0f) << c.label;
    }
}

// ---------------------------------------------------------------------------
// Copy, swap, append, crop

TEST(DataSetTest, CopiesNeverShareColumns) {
    DataSet* a = new DataSet;
    a->setValue<std::string>("name", 1, "b");
    a->setValue<double>("x", 1, 2.0);
    a->setFieldSeparator(';');
    DataSet b(*a);
    DataSet c;
    c = *a;
    b.setValue<double>("x", 0, 5.0);
    EXPECT_EQ(a->getValue<double>("x", 0), 0.0);
    delete a;
    for (const DataSet* t : {&b, &c}) {
        EXPECT_EQ(t->numRows(), 2);
        EXPECT_EQ(t->getValue<std::string>("name", 1), "b");
        EXPECT_EQ(t->getValue<double>("x", 1), 2.0);
        EXPECT_EQ(t->getFieldSeparator(), ';');
    }
    c = c;
    EXPECT_EQ(c.numRows(), 2);
    c.assign(c);
    EXPECT_EQ(c.getValue<double>("x", 1), 2.0);

    DataSet d;
    d.swap(c);
    EXPECT_EQ(c.numRows(), 0);
    EXPECT_EQ(c.getFieldSeparator(), '\t');
    EXPECT_EQ(d.numRows(), 2);
    EXPECT_EQ(d.getFieldSeparator(), ';');

    d.clear();
    EXPECT_EQ(d.numRows(), 0);
    EXPECT_TRUE(d.variableNames().empty());
    EXPECT_EQ(d.getFieldSeparator(), ';');
}

DataSet keyed(const int* keys, int n) {
    DataSet t;
    for (int r = 0; r < n; ++r) {
        t.setValue<int>("key", r, keys[r]);
        t.setValue<std::string>("name", r, std::string(1, static_cast<char>('a' + r)));
        t.setValue<double>("x", r, 10.0 * r);
        t.setValue<long double>("e", r, 0.5L * r);
    }
    return t;
}

TEST(DataSetTest, AppendPutsOtherRowsBelowInOrder) {
    const int k3[] = {1, 2, 3};
    const int k2[] = {7, 8};
    DataSet t = keyed(k3, 3);
    DataSet o = keyed(k2, 2);
    o.setValue<float>("onlyOther", 1, 4.0f);
    t.append(o);
    EXPECT_EQ(t.numRows(), 5);
    const int keys[] = {1, 2, 3, 7, 8};
    const char* names[] = {"a", "b", "c", "a", "b"};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(t.getValue<int>("key", r), keys[r]) << r;
        EXPECT_EQ(t.getValue<std::string>("name", r), names[r]) << r;
    }
    EXPECT_EQ(t.getValue<double>("x", 4), 10.0);
    // long double columns are not carried over.
    EXPECT_EQ(t.getValues<long double>("e").getSize(), 3);
    // A column only the other has is created; its earlier rows are zero.
    ASSERT_EQ(t.getValues<float>("onlyOther").getSize(), 5);
    EXPECT_EQ(t.getValue<float>("onlyOther", 3), 0.0f);
    EXPECT_EQ(t.getValue<float>("onlyOther", 4), 4.0f);

    // Columns of other element types are no conflict while no cell of theirs
    // is carried over: an empty one, and a long double one.
    DataSet nothingCarried;
    nothingCarried.data<std::string>("x");
    nothingCarried.setValue<long double>("key", 1, 1.0L);
    nothingCarried.setValue<int>("added", 0, 6);
    t.append(nothingCarried);
    EXPECT_EQ(t.numRows(), 6);
    EXPECT_EQ(t.getValue<int>("added", 5), 6);
    EXPECT_EQ(t.getValues<int>("key").getSize(), 5);
    EXPECT_EQ(t.getValues<double>("x").getSize(), 5);
}

TEST(DataSetTest, AppendToItselfAppendsRowsOnce) {
    const int k3[] = {1, 2, 3};
    DataSet t = keyed(k3, 3);
    t.append(t);
    ASSERT_EQ(t.numRows(), 6);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(t.getValue<int>("key", r), k3[r % 3]) << r;
    EXPECT_EQ(t.getValue<std::string>("name", 5), "c");
}

// Append against storing each cell with setValue at the row count of the
// moment, on random tables of every column type: columns longer than the
// row count (cells land in place, the last one stays), shorter (the rows
// between are zero or empty, also over old cells left in the storage),
// columns of one table only, long double columns, tables appended to
// themselves, and columns of another element type (TypeError, the table
// unchanged).
TEST(DataSetTest, AppendGivesWhatSettingEachCellGives) {
    std::mt19937 random(20261215u);
    int counter = 0, refused = 0, itself = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        DataSet t = randomTable(random, false, counter);
        const bool self = random() % 4 == 0;
        const DataSet other = self ? t : randomTable(random, random() % 2 == 0, counter);
        DataSet expected(t);
        bool refuse = false;
        try {
            appendCellByCell(expected, other);
        } catch (const TypeError&) {
            refuse = true;
        }
        const std::string before = tableState(t);
        const std::string label = "trial " + std::to_string(trial) + ", appending\n" + tableState(other) + "to\n" + before;
        if (refuse) {
            ++refused;
            EXPECT_THROW(t.append(other), TypeError) << label;
            EXPECT_EQ(tableState(t), before) << label;
        } else {
            if (self) {
                ++itself;
                t.append(t);
            } else {
                t.append(other);
            }
            EXPECT_EQ(tableState(t), tableState(expected)) << label;
        }
        if (testing::Test::HasFailure()) break;
    }
    // Each kind of trial came up often.
    EXPECT_GT(refused, 100);
    EXPECT_GT(itself, 300);
}

TEST(DataSetTest, CropKeepsMatchingRowsInOrder) {
    const int keys[] = {1, 2, 1, 3};
    DataSet t = keyed(keys, 4);
    t.setFieldSeparator(',');
    t.crop<int>("key", 1);
    EXPECT_EQ(t.numRows(), 2);
    EXPECT_EQ(t.getValue<std::string>("name", 0), "a");
    EXPECT_EQ(t.getValue<std::string>("name", 1), "c");
    EXPECT_EQ(t.getValue<double>("x", 1), 20.0);
    // long double columns are dropped, and the separator is a new table's.
    const std::vector<std::string> names = {"key", "name", "x"};
    EXPECT_EQ(t.variableNames(), names);
    EXPECT_EQ(t.getFieldSeparator(), '\t');

    t.crop<std::string>("name", "c");
    EXPECT_EQ(t.numRows(), 1);
    EXPECT_EQ(t.getValue<int>("key", 0), 1);

    t.crop<int>("key", 5);
    EXPECT_EQ(t.numRows(), 0);
    EXPECT_TRUE(t.variableNames().empty());
}

TEST(DataSetTest, CropOnNaNKeyMatchesNothing) {
    DataSet t;
    t.setValue<float>("v", 0, std::nanf(""));
    t.setValue<float>("v", 1, 1.0f);
    DataSet u(t);
    u.crop<float>("v", std::nanf(""));
    EXPECT_EQ(u.numRows(), 0);
    t.crop<float>("v", 1.0f);
    EXPECT_EQ(t.numRows(), 1);
}

// ---------------------------------------------------------------------------
// Writer

DataSet eigenTable() {
    // The eigenvalue table of the eigenvalues 2, 1 and 1.
    DataSet t;
    const float ev[] = {2.0f, 1.0f, 1.0f};
    for (int r = 2; r >= 0; --r) t.setValue<float>("eigenValues", r, ev[r]);
    const float prop[] = {0.5f, 0.25f, 0.25f};
    const float cprop[] = {0.5f, 0.75f, 1.0f};
    for (int r = 2; r >= 0; --r) t.setValue<float>("propVariance", r, prop[r]);
    for (int r = 2; r >= 0; --r) t.setValue<float>("cpropVariance", r, cprop[r]);
    return t;
}

TEST(DataSetTest, WritesEigenvalueTableByteForByte) {
    EXPECT_EQ(written(eigenTable()),
              "eigenValues\tpropVariance\tcpropVariance\n"
              "2.00000\t0.500000\t0.500000\n"
              "1.00000\t0.250000\t0.750000\n"
              "1.00000\t0.250000\t1.00000\n");
}

TEST(DataSetTest, WritesCellsOfEveryType) {
    DataSet t;
    t.setValue<std::string>("Shape", 0, "\"q\" a b");
    t.setValue<int>("i", 0, -12);
    t.setValue<long>("l", 0, 1234567890123L);
    t.setValue<float>("f", 0, 1e-5f);
    t.setValue<double>("d", 0, 123456.7);
    t.setValue<long double>("e", 0, 0.5L);
    t.setValue<double>("big", 0, 1234567.0);
    EXPECT_EQ(written(t),
              "Shape\ti\tl\tf\td\te\tbig\n"
              "\"q\" a b\t-12\t1234567890123\t1.00000e-05\t123457.\t0.500000\t1.23457e+06\n");
}

TEST(DataSetTest, WritesHeaderAloneEmptyCellsAndOtherSeparators) {
    EXPECT_EQ(written(DataSet()), "");

    DataSet names;
    names.data<int>("a");
    names.data<std::string>("b");
    EXPECT_EQ(written(names), "a\tb\n");

    // A column shorter than the row count writes empty cells.
    DataSet ragged;
    ragged.setValue<int>("long", 2, 3);
    ragged.setValue<int>("short", 0, 9);
    ragged.setValue<int>("long", 1, 2);
    ragged.setValue<int>("long", 2, 3);
    EXPECT_EQ(ragged.numRows(), 1);
    ragged.setValue<int>("long", 3, 4);
    ragged.setFieldSeparator(',');
    EXPECT_EQ(written(ragged), "long,short\n0,9\n2,\n3,\n4,\n");
}

TEST(DataSetTest, WriterGivesTheStreamsOwnTextInEveryState) {
    // The table is written once to a stream in each state, and once to the
    // same state under a locale that formats as the classic one but is not
    // it, which leaves the formatting to the stream itself.
    DataSet t;
    const double inf = std::numeric_limits<double>::infinity();
    const double reals[] = {0.0, -0.0, 1.0, 0.1, 1e-5, 123456.7, 999999.5, 1e6, 1e-300, 5e-324,
                            inf, -inf, std::nan(""), -std::nan(""), 2.0 / 3.0, -1234.5678};
    const int n = static_cast<int>(sizeof reals / sizeof reals[0]);
    for (int r = 0; r < n; ++r) {
        t.setValue<double>("d", r, reals[r]);
        t.setValue<float>("f", r, static_cast<float>(reals[r]));
        t.setValue<long double>("e", r, static_cast<long double>(reals[r]) / 3);
        t.setValue<int>("i", r, r * -123457);
        t.setValue<long>("l", r, static_cast<long>(r) * 1234567890123L);
        t.setValue<std::string>("s", r, r % 3 ? "text " + std::to_string(r) : "");
    }
    t.setValue<int>("short", 1, 5);  // empty cells below row 1
    // Enough rows that the text goes out in more than one piece.
    for (int r = n; r < 6000; ++r) t.setValue<double>("d", r, r * 1.0001);

    const struct {
        const char* name;
        void (*set)(std::ostream&);
    } states[] = {
        {"default", [](std::ostream&) {}},
        {"precision 3", [](std::ostream& os) { os.precision(3); }},
        {"precision 17", [](std::ostream& os) { os.precision(17); }},
        {"precision 0", [](std::ostream& os) { os.precision(0); }},
        {"show-point set", [](std::ostream& os) { os << std::showpoint; }},
        {"fixed", [](std::ostream& os) { os << std::fixed; }},
        {"width", [](std::ostream& os) { os.width(12); }},
    };
    for (const auto& state : states) {
        std::ostringstream direct;
        state.set(direct);
        direct << t;
        std::ostringstream reference;
        reference.imbue(std::locale(std::locale::classic(), new std::numpunct<char>()));
        state.set(reference);
        reference << t;
        EXPECT_EQ(direct.str(), reference.str()) << state.name;
        EXPECT_EQ(direct.flags(), reference.flags()) << state.name;
    }
    // A table without reals leaves the flags alone.
    DataSet ints;
    ints.setValue<int>("i", 0, 1);
    std::ostringstream os;
    os << ints;
    EXPECT_FALSE(os.flags() & std::ios::showpoint);
}

TEST(DataSetTest, WriterLeavesShowPointSet) {
    std::ostringstream os;
    os << eigenTable();
    EXPECT_TRUE(os.flags() & std::ios::showpoint);
    os.str("");
    os << 3.0;
    EXPECT_EQ(os.str(), "3.00000");
}

// ---------------------------------------------------------------------------
// Reader

TEST(DataSetTest, RowZeroDecidesColumnTypes) {
    const DataSet t = readText("a\tb\tc\n1\tx\t0.5\n2.5\ty\t7\n");
    EXPECT_EQ(t.columnTypes(), "%d%s%f");
    EXPECT_EQ(t.numRows(), 2);
    EXPECT_EQ(t.getValue<int>("a", 0), 1);
    EXPECT_EQ(t.getValue<int>("a", 1), 2);  // an int column reads 2.5 as 2
    EXPECT_EQ(t.getValue<std::string>("b", 0), "x");
    EXPECT_EQ(t.getValue<std::string>("b", 1), "y");
    EXPECT_EQ(t.getValue<float>("c", 1), 7.0f);
}

TEST(DataSetTest, ReaderTextCases) {
    struct Case {
        const char* label;
        const char* text;
        const char* types;
        int rows;
        const char* rewritten;  // the table written back with tabs
    };
    const Case cases[] = {
        {"quoted header and cell", "\"a b\"\tc\n\"x\"\t1\n", "%s%d", 1, "a b\tc\nx\t1\n"},
        {"trailing tabs", "a\tb\t\n1\t2\t\n3\t4\t\n", "%d%d", 2, "a\tb\n1\t2\n3\t4\n"},
        {"no final line feed", "a\n1\n2", "%d", 2, "a\n1\n2\n"},
        {"empty line between rows", "a\tb\n1\tx\n\n3\tz\n", "%d%s", 3, "a\tb\n1\tx\n0\t\n3\tz\n"},
        {"empty first row", "a\tb\n\n2.5\tx\n7\ty\n", "%f%s", 3,
         "a\tb\n0.00000\t\n2.50000\tx\n7.00000\ty\n"},
        {"surplus fields ignored", "a\n1\t2\t3\n4\t5\n", "%d", 2, "a\n1\n4\n"},
        {"short first row", "a\tb\n1\n2\t3\n", "%d%d", 2, "a\tb\n1\t0\n2\t3\n"},
        {"empty field in row 0 is text", "a\tb\n\t1\n5\t2\n", "%s%d", 2, "a\tb\n\t1\n5\t2\n"},
        {"unreadable numbers are zero", "a\tb\n1\t1.5\nx\ty\n", "%d%f", 2,
         "a\tb\n1\t1.50000\n0\t0.00000\n"},
        {"header only", "a\tb\n", "", 0, ""},
        {"empty input", "", "", 0, ""},
        {"carriage return ends numbers, stays in text", "a\tb\r\n1\t\"x\"\r\n", "%d%s", 1,
         "a\tb\r\n1\t\"x\"\r\n"},
        {"carriage return after numbers", "a\r\n1\r\n2\r\n", "%d", 2, "a\r\n1\n2\n"},
    };
    for (const Case& c : cases) {
        const DataSet t = readText(c.text);
        EXPECT_EQ(t.columnTypes(), c.types) << c.label;
        EXPECT_EQ(t.numRows(), c.rows) << c.label;
        EXPECT_EQ(written(t), c.rewritten) << c.label;
    }
}

// Cells after row 0 hold what formatted extraction stores: the type's largest
// value with the sign for a number beyond its range, 0 for no number, and a
// number too small for float as the conversion gives it.
TEST(DataSetTest, ReaderStoresCellsAsExtractionDoes) {
    const int intMax = std::numeric_limits<int>::max();
    const int intMin = std::numeric_limits<int>::min();
    const float floatMax = std::numeric_limits<float>::max();
    const struct {
        const char* cell;
        int asInt;
        float asFloat;
    } cases[] = {
        {"99999999999", intMax, 99999999999.0f},
        {"-99999999999", intMin, -99999999999.0f},
        {"2147483648", intMax, 2147483648.0f},
        {"-2147483649", intMin, -2147483649.0f},
        {"1e50", 1, floatMax},
        {"-1e50", -1, -floatMax},
        {"3.5e38", 3, floatMax},
        {"1e-50", 1, 0.0f},
        {"x", 0, 0.0f},
        {"-", 0, 0.0f},
        {" 12abc", 12, 12.0f},
    };
    for (const auto& c : cases) {
        const DataSet t = readText(std::string("i\tf\n1\t0.5\n") + c.cell + "\t" + c.cell + "\n");
        ASSERT_EQ(t.columnTypes(), "%d%f") << c.cell;
        EXPECT_EQ(t.getValue<int>("i", 1), c.asInt) << c.cell;
        EXPECT_EQ(t.getValue<float>("f", 1), c.asFloat) << c.cell;
    }
}

TEST(DataSetTest, ReaderUsesTheTableSeparatorAndEndsInFailState) {
    DataSet t;
    t.setValue<int>("old", 3, 1);
    t.setFieldSeparator(',');
    std::istringstream in("p,q\n1,2\n");
    in >> t;
    EXPECT_TRUE(in.eof());
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(t.columnTypes(), "%d%d");
    EXPECT_EQ(t.numRows(), 1);
    EXPECT_EQ(t.getFieldSeparator(), ',');
    EXPECT_EQ(t.getValue<int>("q", 0), 2);
}

TEST(DataSetTest, RepeatedHeaderNameIsRefusedBeforeTheTableChanges) {
    DataSet t;
    t.setValue<int>("kept", 0, 5);
    std::istringstream in("a\tb\t\"a\"\n1\t2\t3\n");
    const std::string reader = "std::istream& operator>>(std::istream&, DataSet&)";
    expectError<FileFormatError>([&] { in >> t; }, reader, "Duplicate column name 'a'");
    EXPECT_EQ(t.getValue<int>("kept", 0), 5);

    // With several repeated names, the first in header order that appears again.
    std::istringstream two("x\ty\tz\ty\tx\n");
    expectError<FileFormatError>([&] { two >> t; }, reader, "Duplicate column name 'x'");

    // A stream that raises on the way (here at the end of its input, being
    // asked to raise on failure) leaves the table as it was too.
    std::istringstream raising("a\tb\n1\t2\n");
    raising.exceptions(std::ios::failbit);
    EXPECT_THROW(raising >> t, std::ios_base::failure);
    EXPECT_EQ(t.variableNames(), std::vector<std::string>{"kept"});
    EXPECT_EQ(t.numRows(), 1);
    EXPECT_EQ(t.getValue<int>("kept", 0), 5);
}

TEST(DataSetTest, WrittenTablesReadBackAsTheFormatSays) {
    DataSet t;
    t.setValue<std::string>("Shape", 0, "12");  // reads back as a number
    t.setValue<std::string>("Shape", 1, "b");
    t.setValue<double>("d", 1, 0.125);
    t.setValue<long>("l", 1, 7L);
    t.setValue<long double>("e", 1, 2.5L);
    std::istringstream in(written(t));
    DataSet back;
    in >> back;
    EXPECT_EQ(back.columnTypes(), "%d%f%d%f");
    EXPECT_EQ(back.getValue<int>("Shape", 1), 0);
    EXPECT_EQ(back.getValue<float>("d", 1), 0.125f);
    EXPECT_EQ(back.getValue<int>("l", 1), 7);
    EXPECT_EQ(back.getValue<float>("e", 1), 2.5f);
}

TEST(DataSetTest, IsTypeAndRemoveQuotes) {
    const struct {
        const char* text;
        bool isInt;
        int i;
        bool isFloat;
        float f;
    } cases[] = {
        {"12", true, 12, true, 12.0f},     {"12abc", true, 12, true, 12.0f},
        {" 7", true, 7, true, 7.0f},       {"1e-05", true, 1, true, 1e-5f},
        {"2.5", false, 0, true, 2.5f},     {"", false, 0, false, 0.0f},
        {"  ", false, 0, false, 0.0f},     {"a1", false, 0, false, 0.0f},
        {"\"3\"", false, 0, false, 0.0f},  {"-4", true, -4, true, -4.0f},
        {"1.", false, 0, true, 1.0f},      {"99999999999", false, 0, true, 99999999999.0f},
    };
    for (const auto& c : cases) {
        int i = 0;
        float f = 0.0f;
        EXPECT_EQ(DataSet::isType<int>(c.text, i), c.isInt) << c.text;
        EXPECT_EQ(DataSet::isType<float>(c.text, f), c.isFloat) << c.text;
        if (c.isInt) {
            EXPECT_EQ(i, c.i) << c.text;
        }
        if (c.isFloat) {
            EXPECT_EQ(f, c.f) << c.text;
        }
    }

    const struct {
        const char* in;
        const char* out;
    } quotes[] = {{"\"abc\"", "abc"}, {"\"\"", ""},     {"\"", "\""},          {"a\"b\"", "a\"b\""},
                  {"\"\"x\"\"", "\"x\""}, {"x", "x"},   {"\"x\"\r", "\"x\"\r"}, {"", ""}};
    for (const auto& q : quotes) {
        std::string s = q.in;
        DataSet::removeQuotes(s);
        EXPECT_EQ(s, q.out) << q.in;
    }
}

// ---------------------------------------------------------------------------
// Files

TEST(DataSetTest, SaveAndLoadThroughFiles) {
    Sandbox dir;
    const std::string path = dir / "t.data";
    eigenTable().save(path, false);
    EXPECT_EQ(readFile(path), written(eigenTable()));

    DataSet back(path);
    EXPECT_EQ(back.columnTypes(), "%f%f%f");
    EXPECT_EQ(back.getValue<float>("cpropVariance", 1), 0.75f);

    // overwrite true replaces the file; false refuses it and leaves it alone.
    DataSet small;
    small.setValue<int>("n", 0, 1);
    small.save(path, true);
    EXPECT_EQ(readFile(path), "n\n1\n");
    expectError<FileWriteError>([&] { eigenTable().save(path, false); },
                                "void DataSet::save(const string&, const bool) const", "File exists", inFile(path));
    EXPECT_EQ(readFile(path), "n\n1\n");
}

// A file the system cannot open for reading is still an existing file: with
// overwrite false a table is not written over a socket (which nobody can
// open as a file) nor, for other users than the super-user, over a file
// without read permission.
TEST(DataSetTest, SaveRefusesAnExistingFileThatCannotBeRead) {
    Sandbox dir;
    const UnreadableFiles taken(dir.path(), ".data");
    ASSERT_TRUE(taken.hasSocket());
    DataSet table;
    table.setValue<int>("n", 0, 1);
    for (const std::string& path : taken.made()) {
        try {
            table.save(path, false);
            ADD_FAILURE() << path << ": saved";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.getWhat(), "File exists") << path;
            EXPECT_EQ(e.getFile(), path);
        }
    }
    EXPECT_TRUE(taken.socketKept());
}

TEST(DataSetTest, FileErrors) {
    Sandbox dir;
    DataSet t;
    t.setValue<int>("kept", 0, 3);
    const std::string load = "void DataSet::load(const string&)";
    expectError<FileReadError>([&] { t.load(dir / "missing.data"); }, load, "The file does not exist",
                               inFile(dir / "missing.data").withReason("No such file or directory"));
    EXPECT_EQ(t.getValue<int>("kept", 0), 3);

    // A folder opens but cannot be read: refused, not read as an empty table.
    const std::string folder = dir / "folder.data";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    expectError<FileReadError>([&] { t.load(folder); }, load, "Cannot read file",
                               inFile(folder).withReason("Is a directory"));
    EXPECT_EQ(t.getValue<int>("kept", 0), 3);

    // A file that cannot be created is reported, with its name.
    const std::string bad = dir / "no/such/dir/t.data";
    expectError<FileWriteError>([&] { t.save(bad, true); }, "void DataSet::save(const string&, const bool) const",
                                "Cannot open file for writing", inFile(bad).withReason("No such file or directory"));

    // A malformed file names itself in the error and leaves the table alone.
    const std::string dup = dir / "dup.data";
    writeFile(dup, "a\ta\n1\t2\n");
    expectError<FileFormatError>([&] { t.load(dup); }, "std::istream& operator>>(std::istream&, DataSet&)",
                                 "Duplicate column name 'a'", inFile(dup).withCalls({anyText}));
    EXPECT_EQ(t.getValue<int>("kept", 0), 3);
}

// checkSaveTarget tells, creating nothing, what save would raise for a file
// it cannot open (the same class, texts, file and reason), and nothing where
// save can write: through a dangling link into a folder that takes the file
// as well.
TEST(DataSetTest, CheckSaveTargetRaisesWhatSaveWouldRaise) {
    Sandbox dir;
    dir.folder("folder.data");
    dir.folder("tables");
    dir.write("plain.txt", "x");
    ASSERT_EQ(symlink("missing/t.data", (dir / "into missing").c_str()), 0);
    ASSERT_EQ(symlink("tables/t.data", (dir / "into tables").c_str()), 0);
    DataSet table;
    table.setValue<int>("n", 0, 1);
    for (const char* name : {"folder.data", "missing/t.data", "plain.txt/t.data", "into missing"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        const std::set<std::string> before = dir.names();
        std::string what, file, reason;
        try {
            table.save(path, true);
            ADD_FAILURE() << "saved";
        } catch (const FileWriteError& e) {
            what = e.getWhat();
            file = e.getFile();
            reason = e.getReason();
        }
        ASSERT_FALSE(reason.empty());
        expectError<FileWriteError>([&] { DataSet::checkSaveTarget(path); },
                                    "void DataSet::save(const string&, const bool) const", what,
                                    inFile(file).withReason(reason));
        EXPECT_EQ(dir.names(), before);
    }
    for (const std::string& path : {dir / "new.data", dir / "plain.txt", dir / "into tables"}) {
        const std::set<std::string> before = dir.names();
        DataSet::checkSaveTarget(path);
        EXPECT_EQ(dir.names(), before);
        EXPECT_EQ(dir.names("tables"), std::set<std::string>());
        EXPECT_EQ(dir.read("plain.txt"), "x");
    }
    // The save that checkSaveTarget let through writes through the link.
    table.save(dir / "into tables", true);
    EXPECT_EQ(dir.read("tables/t.data"), "n\n1\n");
}

// Tables in files are written and read in the classic number format whatever
// the global locale; a table on a caller's stream follows that stream's
// locale on both sides, so it reads back whatever the locale.
TEST(DataSetTest, NumberFormatOfFilesAndOfStreams) {
    DataSet t;
    t.setValue<float>("f", 0, 1234.5f);
    t.setValue<float>("f", 1, -0.25f);
    t.setValue<int>("i", 0, 1234567);
    t.setValue<int>("i", 1, -3);
    t.setValue<std::string>("s", 0, "a,b");
    t.setValue<std::string>("s", 1, "1.5");
    const std::string classic = "f\ti\ts\n1234.50\t1234567\ta,b\n-0.250000\t-3\t1.5\n";
    ASSERT_EQ(written(t), classic);
    auto expectSameTable = [](const DataSet& back, const char* label) {
        EXPECT_EQ(back.columnTypes(), "%f%d%s") << label;
        EXPECT_EQ(back.getValue<float>("f", 0), 1234.5f) << label;
        EXPECT_EQ(back.getValue<float>("f", 1), -0.25f) << label;
        EXPECT_EQ(back.getValue<int>("i", 0), 1234567) << label;
        EXPECT_EQ(back.getValue<std::string>("s", 1), "1.5") << label;
    };

    Sandbox dir;
    {
        localetesting::GlobalCommaLocale comma;
        t.save(dir / "t.data", false);
        EXPECT_EQ(readFile(dir / "t.data"), classic);
        expectSameTable(DataSet(dir / "t.data"), "file");
    }

    std::ostringstream os;
    os.imbue(localetesting::commaLocale());
    os << t;
    EXPECT_EQ(os.str(), "f\ti\ts\n1.234,50\t1.234.567\ta,b\n-0,250000\t-3\t1.5\n");
    std::istringstream is(os.str());
    is.imbue(localetesting::commaLocale());
    DataSet back;
    is >> back;
    expectSameTable(back, "stream");
}

}  // namespace
