#include "base/OwnedFd.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace obl {
namespace {

std::atomic<int> signalsSeen{0};

void CountSignal(int) { signalsSeen.fetch_add(1, std::memory_order_relaxed); }

/// SIGUSR1 counted by a handler installed without SA_RESTART, so that a
/// blocked read or write comes back with EINTR or a short count instead of
/// being restarted by the kernel; the old handler comes back afterwards.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &_previous);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &_previous, nullptr); }

    /// Signals `thread` every millisecond until `stop` holds.
    template <class Stop>
    static void Pester(pthread_t thread, Stop stop) {
        while (!stop()) {
            pthread_kill(thread, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    struct sigaction _previous {};
};

struct Pipe {
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        read = OwnedFd(fds[0]);
        write = OwnedFd(fds[1]);
    }
    OwnedFd read;
    OwnedFd write;
};

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(OwnedFd, ReadSomeWaitsThroughSignalsForTheDataInsteadOfFailingWithEintr) {
    InterruptingSignal signal;
    Pipe pipe;
    std::atomic<bool> done{false};
    Result<std::size_t, std::error_code> got = std::size_t{0};
    char buffer[16] = {};
    std::thread reader([&] {
        got = ReadSome(pipe.read.get(), buffer, sizeof buffer);
        done = true;
    });
    // The reader sits in read() while it is signalled; only then does data come.
    const int start = signalsSeen.load();
    InterruptingSignal::Pester(reader.native_handle(), [&] { return done || signalsSeen.load() - start >= 20; });
    ASSERT_TRUE(WriteAll(pipe.write.get(), "abc"));
    InterruptingSignal::Pester(reader.native_handle(), [&] { return done.load(); });
    reader.join();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(std::string(buffer, *got), "abc");
}

TEST(OwnedFd, WriteAllDeliversEveryByteInOrderThroughShortWritesAndSignals) {
    InterruptingSignal signal;
    Pipe pipe;
    // Far more than a pipe holds, so the writer blocks again and again and a
    // signal cuts a write short after part of it went through.
    std::string data(4 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 131 % 251);
    }
    std::atomic<bool> done{false};
    Result<void, std::error_code> wrote;
    std::thread writer([&] {
        wrote = WriteAll(pipe.write.get(), data);
        (void)pipe.write.Close();  // the end of what was written, for the reader
        done = true;
    });
    std::string received;
    const int signalsBefore = signalsSeen.load();
    std::thread pest([&] { InterruptingSignal::Pester(writer.native_handle(), [&] { return done.load(); }); });
    char buffer[1000];
    for (;;) {
        // Slow enough that the writer waits for room many times over.
        if (received.size() % (64 * 1000) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto n = ReadSome(pipe.read.get(), buffer, sizeof buffer);
        if (!n || *n == 0) {
            EXPECT_TRUE(n) << n.error().message();
            break;
        }
        received.append(buffer, *n);
    }
    // The writer stays joinable until the signals stop, so none goes to a thread that is gone.
    pest.join();
    writer.join();
    EXPECT_GT(signalsSeen.load() - signalsBefore, 0) << "no signal reached the writer, so nothing was tested";
    ASSERT_TRUE(wrote) << wrote.error().message();
    EXPECT_TRUE(received == data) << "the bytes arrived changed or out of order";
}

TEST(OwnedFd, ReadToEndReadsAFileLargerThanOneBufferWhole) {
    char name[] = "/tmp/obl-ownedfd-XXXXXX";
    OwnedFd file(::mkstemp(name));
    ASSERT_TRUE(file);
    ::unlink(name);
    std::string content;
    for (int i = 0; i < 3000; ++i) {
        content += std::to_string(i) + ",";
    }
    ASSERT_TRUE(WriteAll(file.get(), content));
    ASSERT_TRUE(WriteAllAt(file.get(), "HEAD", 0));
    ASSERT_EQ(::lseek(file.get(), 0, SEEK_SET), 0);
    auto text = ReadToEnd(file.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "HEAD" + content.substr(4)) << "pwrite must overwrite in place and leave the position alone";
}

TEST(OwnedFd, AMovedFromDescriptorClosesNothingAndTheNewOwnerClosesOnce) {
    Pipe pipe;
    const int raw = pipe.read.get();
    {
        OwnedFd taken(std::move(pipe.read));
        EXPECT_FALSE(pipe.read.valid());
        EXPECT_EQ(taken.get(), raw);
        pipe.read = OwnedFd();  // destroys and assigns the moved-from one: must leave `raw` alone
        EXPECT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw));
}

TEST(OwnedFd, AssigningOverAnOwnerClosesWhatItHeld) {
    Pipe first;
    Pipe second;
    const int firstRead = first.read.get();
    const int secondRead = second.read.get();
    first.read = std::move(second.read);
    EXPECT_FALSE(IsOpen(firstRead));
    EXPECT_EQ(first.read.get(), secondRead);
    EXPECT_TRUE(IsOpen(secondRead));
}

TEST(OwnedFd, CloseReleasesAtOnceAndTheDestructorDoesNotCloseAgain) {
    Pipe pipe;
    const int raw = pipe.write.get();
    ASSERT_TRUE(pipe.write.Close());
    EXPECT_FALSE(pipe.write.valid());
    EXPECT_FALSE(IsOpen(raw));
    // A new descriptor may get the same number; the old owner must not close it.
    OwnedFd reused(::dup(pipe.read.get()));
    ASSERT_TRUE(reused);
    { OwnedFd gone(std::move(pipe.write)); }
    EXPECT_TRUE(IsOpen(reused.get()));
}

TEST(OwnedFd, OpenGivesTheSystemsReason) {
    auto missing = OwnedFd::Open("/nonexistent-obl-folder/file", O_RDONLY);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing.error().message(), "No such file or directory");
}

TEST(OwnedFd, WriteAllOnADescriptorOpenOnlyForReadingFailsWithItsReason) {
    Pipe pipe;
    auto wrote = WriteAll(pipe.read.get(), "x");
    ASSERT_FALSE(wrote);
    EXPECT_EQ(wrote.error(), std::errc::bad_file_descriptor);
}

}  // namespace
}  // namespace obl
