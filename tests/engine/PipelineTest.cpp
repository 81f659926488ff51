// The hand-over of the protect's two threads: chunks made on the worker, written by the
// calling thread, and read back on the worker behind the writing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/FileStreams.h"
#include "engine/Pipeline.h"
#include "support/FakeFileSystem.h"

namespace tw::engine::pipeline {
namespace {

using fake::FakeFileSystem;  // made with no drives: its files are in memory
using streams::readBackOf;

// A writer of the files in memory, which never refuse one.
std::unique_ptr<tw::platform::AtomicWriter> writerOf(FakeFileSystem& fs) {
  return fs.beginWrite("C:\\f").value();
}

// The file being written, read back at once.
std::unique_ptr<tw::platform::FileReader> backOf(tw::platform::AtomicWriter& writer) {
  return writer.readBack().value();
}

// Chunk k holds `size` bytes of value k.
Bytes chunkOf(std::size_t k, std::size_t size) { return Bytes(size, static_cast<std::uint8_t>(k)); }

// What one read gave: the count, or -1 with `error` set.
std::int64_t readCount(tw::platform::FileReader& file, void* data, std::size_t size,
                       std::string* error) {
  const auto n = file.read(data, size);
  if (n) return static_cast<std::int64_t>(*n);
  if (error) *error = n.text();
  return -1;
}

struct Written {
  Bytes read;
  std::int64_t size = 0;
  std::string error;
  bool failed = false;
};

// Makes `chunks` chunks, writes each as it comes, and reads the file back behind the
// writing; what the reader gave is returned.
Written writeAndReadBack(FakeFileSystem& fs, std::size_t chunks, std::size_t size) {
  auto writer = writerOf(fs);
  std::size_t made = 0;
  Written out;
  const auto produce = [&](Bytes& chunk) {
    if (made == chunks) return false;
    chunk = chunkOf(made++, size);
    return true;
  };
  const auto follow = [&](tw::platform::FileReader& file) {
    out.size = file.size();
    Bytes buffer(size / 3 + 1);
    for (;;) {
      const std::int64_t n = readCount(file, buffer.data(), buffer.size(), &out.error);
      if (n <= 0) {
        out.failed = n < 0;
        return;
      }
      out.read.insert(out.read.end(), buffer.begin(), buffer.begin() + n);
    }
  };
  ReadBehind relay(produce, follow, backOf(*writer), chunks * size, 3);
  Bytes chunk;
  while (relay.receive(chunk)) {
    EXPECT_TRUE(writer->write(chunk.data(), chunk.size()));
    relay.wrote(chunk.size());
  }
  relay.finish([&](std::string& why) { return readBackOf(*writer, why); });
  return out;
}

TEST(ReadBehind, ReadsBackEveryByteWrittenWithEitherKindOfReader) {
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "live reader" : "reader of what was there when opened");
    FakeFileSystem fs;
    fs.liveReadBack = live;
    const Written w = writeAndReadBack(fs, 40, 1000);
    EXPECT_FALSE(w.failed) << w.error;
    EXPECT_EQ(w.size, 40000);
    Bytes expected;
    for (std::size_t k = 0; k < 40; ++k) {
      const Bytes c = chunkOf(k, 1000);
      expected.insert(expected.end(), c.begin(), c.end());
    }
    EXPECT_EQ(w.read, expected);
  }
}

TEST(ReadBehind, AFileThatReadsBackShortEndsThereAndAFailedReopenSaysWhy) {
  for (const bool live : {true, false}) {
    FakeFileSystem fs;
    fs.liveReadBack = live;
    fs.readBackFaults.endAt = 12345;
    const Written w = writeAndReadBack(fs, 20, 1000);
    EXPECT_FALSE(w.failed);
    EXPECT_EQ(w.read.size(), 12345u);
  }
  // A reader of what was there when opened, and no second one to be had.
  FakeFileSystem fs;
  auto writer = writerOf(fs);
  std::string error;
  std::int64_t last = 0;
  {
    ReadBehind relay([](Bytes&) { return false; },
                     [&](tw::platform::FileReader& file) {
                       std::uint8_t b[8];
                       last = readCount(file, b, sizeof b, &error);
                     },
                     backOf(*writer), 8, 3);
    EXPECT_TRUE(writer->write("12345678", 8));
    relay.wrote(8);
    relay.finish([](std::string& why) {
      why = "Permission denied";
      return std::unique_ptr<tw::platform::FileReader>();
    });
  }
  EXPECT_EQ(last, -1);
  EXPECT_EQ(error, "Permission denied");
}

// The calling thread gives up (a write failed): the worker stops wherever it waits.
TEST(ReadBehind, GivingUpStopsTheWorkerWhereverItWaits) {
  for (const int written : {0, 1, 5}) {
    SCOPED_TRACE(written);
    FakeFileSystem fs;
    fs.liveReadBack = true;
    auto writer = writerOf(fs);
    std::int64_t last = 0;
    std::size_t made = 0;
    {
      ReadBehind relay(
          [&](Bytes& chunk) {
            chunk = chunkOf(made++, 100);
            return true;  // never ends: only giving up ends it
          },
          [&](tw::platform::FileReader& file) {
            Bytes buffer(100);
            while ((last = readCount(file, buffer.data(), buffer.size(), nullptr)) > 0) {
            }
          },
          backOf(*writer), 1000000, 3);
      Bytes chunk;
      for (int k = 0; k < written && relay.receive(chunk); ++k) {
        EXPECT_TRUE(writer->write(chunk.data(), chunk.size()));
        relay.wrote(chunk.size());
      }
    }
    EXPECT_EQ(last, -1);
    EXPECT_LE(made, static_cast<std::size_t>(written) + 4);  // never more than the queue holds
  }
}

TEST(ReadBehind, WhatTheWorkerThrowsReachesTheCallingThread) {
  FakeFileSystem fs;
  auto writer = writerOf(fs);
  {
    ReadBehind relay([](Bytes&) -> bool { throw std::runtime_error("making"); },
                     [](tw::platform::FileReader&) {}, backOf(*writer), 0, 3);
    Bytes chunk;
    EXPECT_THROW(relay.receive(chunk), std::runtime_error);
  }
  // Reading throws: it comes out of receive() or, once every chunk was received, finish().
  ReadBehind relay([](Bytes&) { return false; },
                   [](tw::platform::FileReader&) { throw std::runtime_error("reading"); },
                   backOf(*writer), 0, 3);
  const auto toTheEnd = [&] {
    Bytes chunk;
    while (relay.receive(chunk)) {
    }
    relay.finish([&](std::string& why) { return readBackOf(*writer, why); });
  };
  EXPECT_THROW(toTheEnd(), std::runtime_error);
}

}  // namespace
}  // namespace tw::engine::pipeline
