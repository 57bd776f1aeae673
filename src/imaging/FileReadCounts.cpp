/*
 * Keeps process-wide event counters that threads can raise without a lock, and copies them out on
 * request.
 */
#include "imaging/FileReadCounts.h"

#include <atomic>

namespace imaging {

namespace {

std::atomic<int64_t> g_opens{0};
std::atomic<int64_t> g_headerReads{0};
std::atomic<int64_t> g_structureWalks{0};

} // namespace

// Each counter is loaded on its own, so a result taken while other threads are counting may mix
// different moments.
FileReadCounts FileReadCountsSoFar() {
    FileReadCounts counts;
    counts.opens = g_opens.load(std::memory_order_relaxed);
    counts.headerReads = g_headerReads.load(std::memory_order_relaxed);
    counts.structureWalks = g_structureWalks.load(std::memory_order_relaxed);
    return counts;
}

void CountFileOpen() {
    g_opens.fetch_add(1, std::memory_order_relaxed);
}

void CountHeaderRead() {
    g_headerReads.fetch_add(1, std::memory_order_relaxed);
}

void CountStructureWalk() {
    g_structureWalks.fetch_add(1, std::memory_order_relaxed);
}

} // namespace imaging
