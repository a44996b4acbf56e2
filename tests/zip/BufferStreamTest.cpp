// TS_BufferStream over a stream that counts what reaches it, TLFNFileStream on
// real files, and the "S_Stream" message table its errors come from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/TempDrive.h"
#include "zip/KpLib.h"
#include "zip/kpSStrm.h"
#include "zip/kpStrRes.h"

using namespace kp;
using namespace vcl;

namespace {

// A memory stream that counts the reads and writes the buffer passes on.
class CountingStream : public TMemoryStream {
 public:
  explicit CountingStream(int32_t Size = 0) {
    std::string bytes(static_cast<size_t>(Size), '\0');
    for (int32_t i = 0; i < Size; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i * 7);
    if (Size > 0) TMemoryStream::Write(bytes.data(), Size);
    TMemoryStream::Seek(0, soFromBeginning);
  }
  int32_t Read(void* Buffer, int32_t Count) override {
    ++Reads;
    return TMemoryStream::Read(Buffer, Count);
  }
  int32_t Write(const void* Buffer, int32_t Count) override {
    ++Writes;
    return TMemoryStream::Write(Buffer, Count);
  }
  int Reads = 0;
  int Writes = 0;
};

TEST(BufferStream, ShortReadsAtTheEndOnly) {
  CountingStream inner(10000);
  TS_BufferStream s(&inner);
  std::vector<char> buf(20000);
  EXPECT_EQ(s.Read(buf.data(), 20000), 10000);
  EXPECT_EQ(buf[9999], static_cast<char>(9999 * 7));
  EXPECT_EQ(s.Read(buf.data(), 20000), 0);
}

TEST(BufferStream, AFullBufferFlushesOnceDuringTheWrite) {
  CountingStream inner;
  {
    TS_BufferStream s(&inner);
    std::vector<char> block(8192, 'x');
    EXPECT_EQ(s.Write(block.data(), 8192), 8192);
    EXPECT_EQ(inner.Writes, 1);
    EXPECT_EQ(s.Write("y", 1), 1);
    EXPECT_EQ(inner.Writes, 1);  // stays buffered
    EXPECT_EQ(s.BufferMode(), bmWriting);
  }
  EXPECT_EQ(inner.Writes, 2);  // flushed by the destructor
  EXPECT_EQ(inner.Size(), 8193);
}

TEST(BufferStream, SeekFromEndTakesTheDistanceEitherWay) {
  CountingStream inner(100);
  TS_BufferStream s(&inner);
  EXPECT_EQ(s.Seek(10, soFromEnd), 90);
  EXPECT_EQ(s.Seek(-10, soFromEnd), 90);
  EXPECT_EQ(s.Seek(5, soFromCurrent), 95);
  char c = 0;
  EXPECT_EQ(s.Read(&c, 1), 1);
  EXPECT_EQ(c, static_cast<char>(95 * 7));
}

TEST(BufferStream, UnflushedWritesCountInTheSize) {
  CountingStream inner(100);
  TS_BufferStream s(&inner);
  s.Seek(0, soFromEnd);
  EXPECT_EQ(s.Write("12345", 5), 5);
  EXPECT_EQ(inner.Writes, 0);
  EXPECT_EQ(s.Size(), 105);
}

TEST(BufferStream, PositionQueriesKeepTheReadBuffer) {
  CountingStream inner(20000);
  TS_BufferStream s(&inner);
  char buf[10];
  s.Read(buf, 10);
  EXPECT_EQ(inner.Reads, 1);
  EXPECT_EQ(s.Position(), 10);
  s.Read(buf, 10);
  EXPECT_EQ(inner.Reads, 1);
  EXPECT_EQ(s.Position(), 20);
  EXPECT_EQ(s.Seek(20, soFromBeginning), 20);  // to where it is: no refill
  s.Read(buf, 1);
  EXPECT_EQ(inner.Reads, 1);
  EXPECT_EQ(buf[0], static_cast<char>(20 * 7));
}

TEST(BufferStream, ErrorsCarryTheTableTexts) {
  CountingStream inner(100);
  TS_BufferStream s(&inner);
  try {
    s.PutBack('a');
    FAIL() << "no exception";
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Putback overflow");
  }
  try {
    s.Seek(0, 3);
    FAIL() << "no exception";
  } catch (const EStreamError&) {
    FAIL() << "the plain exception class is expected";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid seek origin (3)");
  }
  char c;
  s.Read(&c, 1);
  s.PutBack('Q');
  s.Read(&c, 1);
  EXPECT_EQ(c, 'Q');
}

TEST(BufferStream, SwitchingBetweenReadingAndWritingKeepsTheLogicalPosition) {
  CountingStream inner(100);
  {
    TS_BufferStream s(&inner);
    char buf[10];
    s.Read(buf, 10);
    s.Write("AB", 2);  // lands at 10, not after the read-ahead
    EXPECT_EQ(s.Position(), 12);
    EXPECT_EQ(s.Read(buf, 1), 1);
    EXPECT_EQ(buf[0], static_cast<char>(12 * 7));
  }
  const uint8_t* data = inner.Memory();
  EXPECT_EQ(data[10], 'A');
  EXPECT_EQ(data[11], 'B');
  EXPECT_EQ(inner.Size(), 100);
}

TEST(StringResource, TheS_StreamTable) {
  const struct { int id; const char* text; } cases[] = {
      {1, "Seek error"},
      {2, "Invalid seek origin (%d)"},
      {3, "Putback overflow"},
      {4, "Cannot find resource"},
      {7, "Cannot write to a resource stream"},
      {8, ""},
      {0, ""},
      {-1, ""},
  };
  for (const auto& c : cases) {
    AnsiString text = "untouched";
    GetResourceString("S_Stream", c.id, text);
    EXPECT_EQ(text, c.text) << "id " << c.id;
  }
  AnsiString text;
  GetResourceString("s_stream", 3, text);  // resource names ignore case
  EXPECT_EQ(text, "Putback overflow");
  try {
    GetResourceString("NoTable", 1, text);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "No such string resource: NoTable");
  }
}

TEST(LFNFileStream, CreatesWritesAndReadsBackAFile) {
  testing_support::TempDrive drive;
  {
    TLFNFileStream out("C:\\dir-less.bin", fmCreate);
    std::string data(20000, 'z');
    EXPECT_EQ(out.Write(data.data(), 20000), 20000);
  }
  EXPECT_EQ(drive.ReadFile("dir-less.bin"), std::string(20000, 'z'));
  TLFNFileStream in("C:\\dir-less.bin", fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(in.Size(), 20000);
  EXPECT_GE(in.FileHandle(), 0);
  EXPECT_THROW(TLFNFileStream("C:\\missing.bin", fmOpenRead), EFOpenError);
}

// A file's descriptor that counts the reads reaching it (closed by the test).
class CountingHandle : public THandleStream {
 public:
  using THandleStream::THandleStream;
  int32_t Read(void* Buffer, int32_t Count) override {
    ++Reads;
    return THandleStream::Read(Buffer, Count);
  }
  int Reads = 0;
};

class CountedFileStream : public TLFNFileStream {
 public:
  CountedFileStream(const AnsiString& Name, std::unique_ptr<THandleStream> File)
      : TLFNFileStream(Name, std::move(File)) {}
};

// Reads of a buffer's size or more skip the buffer once it is used up; what
// comes out, and where the stream stands, are those of the file in any mix of
// reads and seeks.
TEST(LFNFileStream, LargeReadsGoStraightToTheFile) {
  testing_support::TempDrive drive;
  std::string file(100000, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i * 131) ^ (i >> 9));
  drive.WriteFile("data.bin", file);

  // Each step: a seek (Seek >= 0, from the start; -1 none; -2 back 100 from
  // the current position), then a read of Count bytes.
  struct TStep {
    int64_t Seek;
    int32_t Count;
  };
  const struct {
    const char* Name;
    std::vector<TStep> Steps;
  } cases[] = {
      {"one large read", {{-1, 20000}}},
      {"a header, then entry data", {{-1, 30}, {-1, 16000}, {-1, 16000}, {-1, 16000}}},
      {"large reads across the end", {{95000, 8192}, {-1, 8192}}},
      {"back into what was read directly", {{-1, 10}, {-1, 20000}, {-2, 50}, {-1, 9000}, {-2, 8192}}},
      {"small reads after a large one", {{-1, 40000}, {-1, 1}, {-1, 3}, {-1, 8191}, {-1, 1}}},
      {"exactly a buffer", {{-1, 8192}, {-1, 8192}, {-1, 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int fd = ::open(drive.Host("data.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
      CountedFileStream in("C:\\data.bin", std::make_unique<CountingHandle>(fd));
      int64_t at = 0;
      for (const TStep& step : c.Steps) {
        if (step.Seek >= 0) at = in.Seek64(step.Seek, soFromBeginning);
        if (step.Seek == -2) at = in.Seek64(-100, soFromCurrent);
        std::string got(static_cast<size_t>(step.Count), '?');
        const int32_t n = in.Read(got.data(), step.Count);
        const std::string want = file.substr(static_cast<size_t>(at), static_cast<size_t>(step.Count));
        ASSERT_EQ(n, static_cast<int32_t>(want.size()));
        EXPECT_EQ(got.substr(0, static_cast<size_t>(n)), want);
        at += n;
        EXPECT_EQ(in.Position64(), at);
      }
    }
    ::close(fd);
  }

  // A large read into an empty buffer is one call to the file.
  const int fd = ::open(drive.Host("data.bin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    auto handle = std::make_unique<CountingHandle>(fd);
    CountingHandle& counted = *handle;
    CountedFileStream in("C:\\data.bin", std::move(handle));
    std::string got(16000, '?');
    EXPECT_EQ(in.Read(got.data(), 16000), 16000);
    EXPECT_EQ(counted.Reads, 1);
    EXPECT_EQ(in.Read(got.data(), 10), 10);  // small: through the buffer
    EXPECT_EQ(counted.Reads, 2);
    EXPECT_EQ(got.substr(0, 10), file.substr(16000, 10));
  }
  ::close(fd);
}

TEST(LFNFileStream, SeeksAndReadsAgreeWithTheFileWhereverTheBufferStands) {
  // The stream counts its file's position and keeps bytes it has read when a
  // seek lands among them; each step's result must be the file's own.
  testing_support::TempDrive drive;
  std::string data(30000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 251);
  drive.WriteFile("f.bin", data);
  const struct {
    int Origin;
    int64_t Offset;
    int64_t At;  // where the seek says it stands
    int32_t Read;
  } steps[] = {
      {soFromBeginning, 100, 100, 30},   // the first fill
      {soFromCurrent, 40, 170, 10},      // forward inside the buffer
      {soFromBeginning, 5, 5, 30},       // back inside it
      {soFromBeginning, 8192, 8192, 4},  // its very end: the next fill follows on
      {soFromBeginning, 8190, 8190, 8},  // just before the buffer now held
      {soFromCurrent, -8000, 198, 16},   // back before the buffer now held
      {soFromEnd, 10, 29990, 20},        // a short read at the end
      {soFromBeginning, 29000, 29000, 2000},
      {soFromCurrent, 0, 30000, 1},
  };
  TLFNFileStream in("C:\\f.bin", fmOpenRead);
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.Origin) + " " + std::to_string(s.Offset));
    const int64_t at = in.Seek64(s.Offset, static_cast<uint16_t>(s.Origin));
    ASSERT_EQ(at, s.At);
    std::string got(static_cast<size_t>(s.Read), '\0');
    const int32_t n = in.Read(got.data(), s.Read);
    got.resize(static_cast<size_t>(n));
    EXPECT_EQ(got, data.substr(static_cast<size_t>(at), static_cast<size_t>(s.Read)));
    EXPECT_EQ(in.Position64(), at + n);
  }
  // Writing after reading lands where the reader stands, not after the buffer.
  {
    TLFNFileStream io("C:\\f.bin", fmOpenReadWrite);
    char buf[10];
    io.Seek64(500, soFromBeginning);
    io.Read(buf, 10);
    io.Seek64(200, soFromBeginning);
    EXPECT_EQ(io.Write("AB", 2), 2);
    EXPECT_EQ(io.Position64(), 202);
    EXPECT_EQ(io.Read(buf, 1), 1);
    EXPECT_EQ(buf[0], data[202]);
  }
  const std::string after = drive.ReadFile("f.bin");
  EXPECT_EQ(after.substr(200, 2), "AB");
  EXPECT_EQ(after.substr(0, 200), data.substr(0, 200));
  EXPECT_EQ(after.substr(202), data.substr(202));
}

}  // namespace
