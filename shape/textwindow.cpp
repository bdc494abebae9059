/*
 * Gives the error-report hooks empty bodies, so windows over inputs other than files do nothing
 * for them, and keeps the block size per thread: a BlockSize sets it for its own lifetime and puts
 * back the earlier value when destroyed.
 */
#include "shape/textwindow.h"

#include <algorithm>

namespace {

// The block size of this thread's readers.
thread_local std::size_t currentBlock = std::size_t(1) << 16;

}  // namespace

TextWindow::~TextWindow() = default;

void TextWindow::runBegins(long long, long long, const FieldReader::Group&) {}
void TextWindow::itemSplit(long long, long long, int, const FieldReader::Group&) {}
void TextWindow::itemCut(long long, int, const FieldReader::Group&) {}
void TextWindow::itemsDiverge(long long, long long, int, long long, const FieldReader::Group&) {}
void TextWindow::keepLineOf(long long) {}
void TextWindow::watch(long long, bool) {}
void TextWindow::claim(long long, long long, const FileFormatError&) {}
int TextWindow::attemptBegins() { return 0; }
void TextWindow::attemptEnds(int, bool, FileFormatError*) {}

// Answers true at once, reading nothing more.
bool TextWindow::reach(long long) {
    return true;
}

bool TextWindow::takeHeader(int&) {
    return false;
}

std::size_t TextWindow::blockSize() {
    return currentBlock;
}

TextWindow::BlockSize::BlockSize(std::size_t bytes) : saved(currentBlock) {
    // A size below 64 bytes becomes 64, so BlockSize(16) gives 64.
    currentBlock = std::max<std::size_t>(bytes, 64);
}

TextWindow::BlockSize::~BlockSize() {
    currentBlock = saved;
}
