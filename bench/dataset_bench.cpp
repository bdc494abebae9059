// Speed of the table class and the number formatter: building a score table
// the way the PCA does (one name per row, then whole columns), writing it as
// text (rows per second and bytes per second), with the buffered writer and
// with the stream formatting every cell, reading it back, appending tables to
// each other, creating columns by the thousand, growing a handed-out column
// row by row, setting a text column again against plain assignments, and
// formatting single numbers against a stream. Values come from a fixed seed.

#include <benchmark/benchmark.h>

#include <fstream>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/dataset.h"
#include "support/numberformat.h"

namespace {

const int kRows = 2000;
const int kComponents = 90;

// Scores spread over several decades, as principal component scores are.
std::vector<Vector<float>> scoreColumns(int rows, int columns) {
    std::mt19937 random(7u);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<Vector<float>> out(static_cast<std::size_t>(columns), Vector<float>(static_cast<unsigned int>(rows)));
    for (int k = 0; k < columns; ++k) {
        const float scale = 100.0f / static_cast<float>(1 + k * k);
        for (int i = 0; i < rows; ++i) out[k][i] = scale * normal(random);
    }
    return out;
}

// A score table: a name column, then one column per element of values.
DataSet scoreTable(const std::vector<Vector<float>>& values, int rows) {
    DataSet table;
    for (int i = 0; i < rows; ++i) table.setValue<std::string>("Shape", i, "s" + std::to_string(100000 + i));
    for (std::size_t k = 0; k < values.size(); ++k) table.setValues<float>("PC" + std::to_string(k), values[k]);
    return table;
}

DataSet scoreTable(int rows, int columns) { return scoreTable(scoreColumns(rows, columns), rows); }

void BM_BuildScoreTable(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::vector<Vector<float>> values = scoreColumns(rows, kComponents);
    for (auto _ : state) {
        const DataSet table = scoreTable(values, rows);
        benchmark::DoNotOptimize(table.numRows());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_BuildScoreTable)->Arg(kRows)->Arg(20000)->Unit(benchmark::kMillisecond);

// Writes the table to a file stream on the null device, as a table is saved;
// with classicLike the stream carries a locale that formats as the classic
// one but is not it, so every cell goes through the stream's own formatting.
void writeTable(benchmark::State& state, bool classicLike) {
    const DataSet table = scoreTable(kRows, kComponents);
    std::ostringstream text;
    text << table;
    const std::size_t bytes = text.str().size();
    for (auto _ : state) {
        std::ofstream os("/dev/null");
        if (classicLike) os.imbue(std::locale(std::locale::classic(), new std::numpunct<char>()));
        os << table;
        benchmark::DoNotOptimize(os.good());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_WriteScoreTable(benchmark::State& state) { writeTable(state, false); }
BENCHMARK(BM_WriteScoreTable)->Unit(benchmark::kMillisecond);

void BM_WriteScoreTableThroughTheStream(benchmark::State& state) { writeTable(state, true); }
BENCHMARK(BM_WriteScoreTableThroughTheStream)->Unit(benchmark::kMillisecond);

void BM_ReadScoreTable(benchmark::State& state) {
    std::ostringstream os;
    os << scoreTable(kRows, kComponents);
    const std::string text = os.str();
    for (auto _ : state) {
        std::istringstream in(text);
        DataSet table;
        in >> table;
        benchmark::DoNotOptimize(table.numRows());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadScoreTable)->Unit(benchmark::kMillisecond);

// Columns created one name at a time, then each looked up again.
void BM_CreateColumns(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    std::vector<std::string> names;
    for (int k = 0; k < columns; ++k) names.push_back("PC" + std::to_string(k));
    for (auto _ : state) {
        DataSet table;
        for (const std::string& name : names) table.setValue<double>(name, 0, 1.0);
        double sum = 0;
        for (const std::string& name : names) sum += table.getValue<double>(name, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * columns);
}
BENCHMARK(BM_CreateColumns)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A column handed out by data, then grown row by row with setValue, as a
// caller that keeps the column's reference fills a table. Linear in the row
// count: the items per second stay flat across the three sizes.
void BM_GrowHandedOutColumn(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        DataSet table;
        const Vector<double>& column = table.data<double>("x");
        for (int r = 0; r < rows; ++r) table.setValue<double>("x", r, 0.5 * r);
        benchmark::DoNotOptimize(column[rows - 1]);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_GrowHandedOutColumn)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// A score table appended to another and to itself, as tables of several
// runs are joined: every column carried over at once.
void BM_AppendScoreTable(benchmark::State& state) {
    const bool itself = state.range(0) != 0;
    const DataSet source = scoreTable(kRows, kComponents);
    for (auto _ : state) {
        DataSet table = source;
        table.append(itself ? table : source);
        benchmark::DoNotOptimize(table.numRows());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AppendScoreTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Tables of one row appended one at a time: linear in the row count, so the
// items per second stay flat across the sizes (the columns grow
// geometrically).
void BM_AppendRowByRow(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    DataSet row;
    row.setValue<std::string>("Shape", 0, "s100000");
    for (int k = 0; k < 8; ++k) row.setValue<float>("PC" + std::to_string(k), 0, 0.5f * static_cast<float>(k));
    for (auto _ : state) {
        DataSet table;
        for (int r = 0; r < rows; ++r) table.append(row);
        benchmark::DoNotOptimize(table.numRows());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_AppendRowByRow)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Texts of 40 characters, each needing storage of its own, all of one letter.
Vector<std::string> texts(int rows, char letter) {
    Vector<std::string> v(static_cast<unsigned int>(rows));
    for (int i = 0; i < rows; ++i) v[i] = std::string(40, letter);
    return v;
}

// A string column of kRows rows set again as a whole, from another column of
// texts of the same lengths (argument 0) or to one text in every row
// (argument 1), alternating between two sets of texts: every cell has the
// room for its new text. BM_AssignTexts gives the cost of the plain
// assignments that the same change takes, which the guarantee that a failure
// changes nothing should not much exceed.
void BM_SetTextColumn(benchmark::State& state) {
    const bool one = state.range(0) != 0;
    const Vector<std::string> a = texts(kRows, 'a'), b = texts(kRows, 'b');
    DataSet table;
    table.setValues<std::string>("Shape", a);
    bool odd = false;
    for (auto _ : state) {
        const Vector<std::string>& from = odd ? a : b;
        if (one)
            table.setValues<std::string>("Shape", from[0]);
        else
            table.setValues<std::string>("Shape", from);
        odd = !odd;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SetTextColumn)->Arg(0)->Arg(1);

void BM_AssignTexts(benchmark::State& state) {
    const Vector<std::string> a = texts(kRows, 'a'), b = texts(kRows, 'b');
    Vector<std::string> cells(a);
    bool odd = false;
    for (auto _ : state) {
        const Vector<std::string>& from = odd ? a : b;
        for (int i = 0; i < kRows; ++i) cells[i] = from[i];
        odd = !odd;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AssignTexts);

std::vector<double> someReals() {
    std::mt19937 random(11u);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> v(4096);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = normal(random) * (k % 7 == 0 ? 1e6 : 10.0);
    return v;
}

// One formatted value per iteration, double or float (the float path has
// its own integer arithmetic); the argument sets the show-point flag.
template <typename T>
void BM_FormatReal(benchmark::State& state) {
    const std::vector<double> reals = someReals();
    const std::vector<T> values(reals.begin(), reals.end());
    const NumberFormat format{6, state.range(0) != 0};
    char buffer[kNumberTextSize];
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatNumber(buffer, buffer + sizeof buffer, values[k], format));
        k = (k + 1) % values.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_FormatReal, double)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_FormatReal, float)->Arg(0)->Arg(1);

void BM_StreamNumber(benchmark::State& state) {
    const std::vector<double> values = someReals();
    std::ostringstream os;
    if (state.range(0) != 0) os << std::showpoint;
    std::size_t k = 0;
    for (auto _ : state) {
        os.seekp(0);
        os << values[k];
        k = (k + 1) % values.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StreamNumber)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
