#include "imaging/RowPipeline.h"

#include "concurrency/OrderedQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

// Rows handed from a decoder to an encoder on two threads: whoever runs the
// two halves, the encoder gets every row once, in order, with its pixels, and
// a decoder that fails part-way still reports its failure.

namespace {

using imaging::RgbRowSink;
using imaging::RowPipeline;

constexpr int kWidth = 37;

// Row y's pixels: bytes that tell the row and the column apart.
std::vector<uchar> RowOf(int y) {
    std::vector<uchar> row(size_t(kWidth) * 3);
    for (size_t i = 0; i < row.size(); ++i) {
        row[i] = uchar((size_t(y) * 31 + i * 7) & 0xff);
    }
    return row;
}

class RecordingSink : public RgbRowSink {
  public:
    bool begin(int width, int height) override {
        began = {width, height};
        beganOn = std::this_thread::get_id();
        return refuse == false;
    }
    void row(int y, const uchar* rgb) override {
        // Slower than the decoder, so that bands queue up.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        rows.push_back(y);
        intact = intact && std::vector<uchar>(rgb, rgb + kWidth * 3) == RowOf(y);
        threads.push_back(std::this_thread::get_id());
    }
    std::pair<int, int> began{0, 0};
    std::thread::id beganOn;
    bool refuse = false;
    std::vector<int> rows;
    std::vector<std::thread::id> threads;
    bool intact = true;
};

// Gives `height` rows, or fails after `failAfter` of them.
int Decode(RgbRowSink& sink, int height, int failAfter) {
    if (!sink.begin(kWidth, height)) {
        return 3;
    }
    for (int y = 0; y < height; ++y) {
        if (y == failAfter) {
            return 13;
        }
        const std::vector<uchar> row = RowOf(y);
        sink.row(y, row.data());
    }
    return 0;
}

TEST(RowPipeline, EveryRowReachesTheEncoderInOrder) {
    struct Case {
        const char* name;
        int height;
        int failAfter; // -1: never
        bool onAQueue; // else no thread helps
        size_t bandBytes;
    };
    for (const Case& c : {
             Case{"alone", 300, -1, false, 3 * kWidth * 8},
             Case{"shared", 300, -1, true, 3 * kWidth * 8},
             Case{"oneRowBands", 50, -1, true, 1},
             Case{"oneBand", 20, -1, true, size_t(1) << 20},
             Case{"failsAlone", 300, 123, false, 3 * kWidth * 8},
             Case{"failsShared", 300, 123, true, 3 * kWidth * 8},
         }) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        int status = -1;
        const auto work = [&] {
            RowPipeline pipeline(sink, c.bandBytes, 2);
            status =
                pipeline.run([&](RgbRowSink& rows) { return Decode(rows, c.height, c.failAfter); });
            return 0;
        };
        if (c.onAQueue) {
            concurrency::OrderedWork<int> queue(1, {}, [&](size_t) { return work(); }, {},
                                                {.threads = 4});
            queue.take(0);
        } else {
            work();
        }
        const int given = c.failAfter < 0 ? c.height : c.failAfter;
        EXPECT_EQ(status, c.failAfter < 0 ? 0 : 13);
        EXPECT_EQ(sink.began, std::make_pair(kWidth, c.height));
        ASSERT_EQ(sink.rows.size(), size_t(given));
        for (int y = 0; y < given; ++y) {
            ASSERT_EQ(sink.rows[size_t(y)], y);
        }
        EXPECT_TRUE(sink.intact);
    }
}

// Where no second thread is free the decoding thread encodes too; with one,
// the encoding moves to it.
TEST(RowPipeline, TheEncodingGoesToAFreeThread) {
    RecordingSink sink;
    concurrency::OrderedWork<std::thread::id> queue(
        1, {},
        [&](size_t) {
            RowPipeline pipeline(sink, 3 * kWidth * 4, 2);
            pipeline.run([](RgbRowSink& rows) { return Decode(rows, 2000, -1); });
            return std::this_thread::get_id();
        },
        {}, {.threads = 3});
    const std::thread::id decoder = queue.take(0);
    size_t elsewhere = 0;
    for (const std::thread::id id : sink.threads) {
        elsewhere += id != decoder ? 1 : 0;
    }
    EXPECT_GT(elsewhere, 0u);
}

// An encoding thread that finds no band leaves for other items waiting; the
// rows of every item still reach their encoders, in order, once.
TEST(RowPipeline, TheEncodingThreadLeavesForOtherWork) {
    constexpr size_t kItems = 8;
    std::vector<RecordingSink> sinks(kItems);
    concurrency::OrderedWork<int> queue(kItems, {},
                                        [&](size_t index) {
                                            RowPipeline pipeline(sinks[index], 3 * kWidth * 2, 2);
                                            return pipeline.run([](RgbRowSink& rows) {
                                                // A decoder slower than the encoder, as a
                                                // progressive one is.
                                                if (!rows.begin(kWidth, 60)) {
                                                    return 3;
                                                }
                                                for (int y = 0; y < 60; ++y) {
                                                    std::this_thread::sleep_for(
                                                        std::chrono::microseconds(300));
                                                    const std::vector<uchar> row = RowOf(y);
                                                    rows.row(y, row.data());
                                                }
                                                return 0;
                                            });
                                        },
                                        {}, {.threads = 2, .takerRunsItems = false});
    for (size_t index = 0; index < kItems; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(queue.take(index), 0);
        ASSERT_EQ(sinks[index].rows.size(), 60u);
        for (int y = 0; y < 60; ++y) {
            ASSERT_EQ(sinks[index].rows[size_t(y)], y);
        }
        EXPECT_TRUE(sinks[index].intact);
    }
}

TEST(RowPipeline, AnEncoderThatRefusesTheSizeStopsTheDecoder) {
    RecordingSink sink;
    sink.refuse = true;
    RowPipeline pipeline(sink);
    EXPECT_EQ(pipeline.run([](RgbRowSink& rows) { return Decode(rows, 10, -1); }), 3);
    EXPECT_TRUE(sink.rows.empty());
}

} // namespace
