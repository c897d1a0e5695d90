// DownloadToFile against HTTP stand-ins on loopback: the request bytes, which answers are taken,
// each way a body can be framed, and the time limits that keep a silent server from hanging us.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "desktop/download.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using Clock = std::chrono::steady_clock;

class Download : public ::testing::Test {
protected:
    void Reply(std::vector<std::string> pieces, int pauseMilliseconds = 0, int holdMilliseconds = 5000) {
        ScriptedReply reply;
        reply.pieces = std::move(pieces);
        reply.pauseMilliseconds = pauseMilliseconds;
        reply.holdMilliseconds = holdMilliseconds;
        server.SetReply(reply);
    }
    bool Fetch(const std::string& path = "ip.php", int limitMilliseconds = downloadTimeLimit) {
        return DownloadToFile(server.BaseUrl() + "/" + path, out, limitMilliseconds);
    }

    LoopbackHttpServer server;
    TempDir dir;
    std::string out = dir.File("ip.txt");
};

TEST_F(Download, SendsTheRequestByteForByte) {
    ASSERT_TRUE(server.ok());
    Reply({HttpAnswer("HTTP/1.1 200 OK", {"Content-Length: 2"}, "ok")});
    ASSERT_TRUE(Fetch());
    ASSERT_TRUE(DownloadToFile("http://someone:secret@127.0.0.1:" + std::to_string(server.port()) +
                                   "/dir/ip.php?a=1&b=%20",
                               out));
    ASSERT_TRUE(DownloadToFile(server.BaseUrl(), out));
    std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], "GET /ip.php HTTP/1.1\r\nAccept: */*\r\n" + host + "Connection: close\r\n\r\n");
    EXPECT_EQ(requests[1], "GET /dir/ip.php?a=1&b=%20 HTTP/1.1\r\nAccept: */*\r\n" + host +
                               "Connection: close\r\n\r\n");
    EXPECT_EQ(requests[2], "GET / HTTP/1.1\r\nAccept: */*\r\n" + host + "Connection: close\r\n\r\n");
}

TEST_F(Download, HostLineLeavesOutPort80) {
    DownloadAddress parts;
    ASSERT_TRUE(SplitDownloadAddress("http://ip.example.org:80/ip.php", parts));
    EXPECT_EQ(FormatDownloadRequest(parts),
              "GET /ip.php HTTP/1.1\r\nAccept: */*\r\nHost: ip.example.org\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(SplitDownloadAddress("http://ip.example.org:8080/ip.php", parts));
    EXPECT_EQ(FormatDownloadRequest(parts),
              "GET /ip.php HTTP/1.1\r\nAccept: */*\r\nHost: ip.example.org:8080\r\nConnection: close\r\n\r\n");

    // On the wire too, where port 80 can be had on a loopback address of its own.
    LoopbackHttpServer port80("127.0.0.80", 80);
    if (!port80.ok()) GTEST_SKIP() << "port 80 on 127.0.0.80 cannot be bound here";
    ScriptedReply reply;
    reply.pieces = {HttpAnswer("HTTP/1.1 200 OK", {"Content-Length: 1"}, "x")};
    port80.SetReply(reply);
    ASSERT_TRUE(DownloadToFile("http://127.0.0.80/ip.php", out));
    ASSERT_TRUE(DownloadToFile("http://127.0.0.80:80/ip.php", out));
    for (const std::string& request : port80.Requests())
        EXPECT_NE(request.find("\r\nHost: 127.0.0.80\r\n"), std::string::npos) << request;
}

TEST_F(Download, RefusesAddressesItCannotSplit) {
    WriteFileText(out, "old");
    EXPECT_FALSE(DownloadToFile("127.0.0.1/ip.php", out));
    EXPECT_FALSE(DownloadToFile("http://127.0.0.1:99999/ip.php", out));
    EXPECT_FALSE(DownloadToFile("http://127.0.0.1:8x/ip.php", out));
    EXPECT_FALSE(DownloadToFile("http:///ip.php", out));
    EXPECT_EQ(ReadFileText(out), "old");
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Download, BodyWithContentLength) {
    Reply({HttpAnswer("HTTP/1.1 200 OK", {"Content-Type: text/plain", "Content-Length: 13"},
                      "203.0.113.7\r\n")});
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), "203.0.113.7\r\n");

    // Spread over several reads, and bytes beyond the length are not part of the body.
    Reply({"HTTP/1.1 200 OK\r\ncontent-LENGTH: 10\r\n\r\n0123", "45", "6789trailing"}, 40);
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), "0123456789");

    // No blank after the colon still gives the whole number.
    Reply({HttpAnswer("HTTP/1.1 200 OK", {"Content-Length:12"}, "twelve bytes")});
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), "twelve bytes");
}

TEST_F(Download, BodyShorterThanItsLengthStillCounts) {
    Reply({HttpAnswer("HTTP/1.1 200 OK", {"Content-Length: 100"}, "only this")}, 0, 0);
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(Fetch());
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_EQ(ReadFileText(out), "only this");
}

TEST_F(Download, EmptyBodyMakesAnEmptyFile) {
    WriteFileText(out, "an older and longer answer");
    Reply({HttpAnswer("HTTP/1.1 200 OK", {"Content-Length: 0"}, "")});
    ASSERT_TRUE(Fetch());
    EXPECT_TRUE(PathExists(out));
    EXPECT_EQ(ReadFileText(out), "");
}

TEST_F(Download, ChunkedBody) {
    Reply({HttpAnswer("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"},
                      "b\r\n203.0.113.7\r\n2\r\n\r\n0\r\n\r\n")});
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), "203.0.113.7\r\n");

    // Pieces that cut through size lines, data and line ends; upper-case hexadecimal, an
    // extension after the size, and any value of the header.
    Reply({"HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: x-anything\r\n\r\n1", "A;name=value\r",
           "\nabcdefghijklmnopqrstuvwxy", "z\r", "\n3\r\nABC", "\r\n0\r\n\r\n"},
          40);
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), "abcdefghijklmnopqrstuvwxyzABC");

    // A chunk longer than one read.
    std::string big(5000, 'q');
    Reply({HttpAnswer("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "1388\r\n" + big + "\r\n0\r\n\r\n")});
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), big);
}

TEST_F(Download, ChunkedBodyCutShortKeepsWhatCame) {
    Reply({HttpAnswer("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "10\r\nhalf")}, 0, 0);
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), "half");
}

TEST_F(Download, BodyUntilTheConnectionCloses) {
    Reply({"HTTP/1.0 200 OK\r\n\r\nfirst line\n", "second line\n", "third"}, 40, 0);
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), "first line\nsecond line\nthird");
}

TEST_F(Download, BodyWithoutLengthEndsOneSecondAfterTheSenderStops) {
    Reply({"HTTP/1.1 200 OK\r\n\r\n198.51.100.4\n"}, 0, 6000);
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(Fetch());
    double seconds = SecondsSince(start);
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 3.5);
    EXPECT_EQ(ReadFileText(out), "198.51.100.4\n");
}

TEST_F(Download, StatusDecidesWhetherAFileIsWritten) {
    WriteFileText(out, "kept");
    Reply({HttpAnswer("HTTP/1.1 404 Not Found", {"Content-Length: 9"}, "not found")});
    EXPECT_FALSE(Fetch());
    EXPECT_EQ(ReadFileText(out), "kept");

    Reply({HttpAnswer("HTTP/1.1 500 Internal Server Error", {"Content-Length: 5"}, "error")});
    EXPECT_FALSE(Fetch());
    EXPECT_EQ(ReadFileText(out), "kept");

    // A redirect is not followed: its own body is the answer.
    Reply({HttpAnswer("HTTP/1.1 302 Found", {"Location: http://127.0.0.1:9/elsewhere", "Content-Length: 8"},
                      "moved\r\nx")});
    size_t before = server.Requests().size();
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), "moved\r\nx");
    EXPECT_EQ(server.Requests().size(), before + 1);

    // Only the status line is looked at for the code, and anywhere in it.
    Reply({HttpAnswer("HTTP/1.1 404 Not Found", {"X-Code: 200"}, "")});
    EXPECT_FALSE(Fetch());
    Reply({HttpAnswer("HTTP/1.1 203 OK 200", {"Content-Length: 3"}, "yes")});
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), "yes");
}

TEST_F(Download, HeadArrivingInPieces) {
    // The LF of the empty line comes in the next read: it must not become part of the body.
    Reply({"HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n\r", "\nabc"}, 40);
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), "abc");

    // Lines ended by LF alone.
    Reply({"HTTP/1.1 200 OK\nContent-Length: 4\n\nbody"});
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), "body");
}

TEST_F(Download, HeadThatNeverEndsFails) {
    std::string head = "HTTP/1.1 200 OK\r\n";
    while (head.size() < 3000) head += "X-Filler: 0123456789012345678901234567890123456789\r\n";
    WriteFileText(out, "kept");
    Reply({head}, 0, 6000);
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(Fetch());
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_EQ(ReadFileText(out), "kept");
}

// The only case that waits the program's own limit out; the others pass a short one.
using DownloadRealClock = Download;

TEST_F(DownloadRealClock, SilentServerGivesUpAfterTenSeconds) {
    ScriptedReply silent;
    silent.silent = true;
    server.SetReply(silent);
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(Fetch());
    double seconds = SecondsSince(start);
    EXPECT_GE(seconds, 9.5);
    EXPECT_LT(seconds, 13.0);
    EXPECT_FALSE(PathExists(out));
}

TEST_F(Download, NoServerFailsAtOnce) {
    uint16_t port;
    {
        LoopbackHttpServer gone;
        port = gone.port();
    }
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(DownloadToFile("http://127.0.0.1:" + std::to_string(port) + "/ip.php", out));
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_FALSE(PathExists(out));
}

TEST_F(Download, FileThatCannotBeCreatedFails) {
    Reply({HttpAnswer("HTTP/1.1 200 OK", {"Content-Length: 2"}, "ok")});
    EXPECT_FALSE(DownloadToFile(server.BaseUrl() + "/ip.php", dir.File("missing/ip.txt")));
}

}  // namespace

TEST_F(Download, TricklingAnswerEndsAtTheTimeLimitOfTheCallWhateverItsFraming) {
    for (std::string head : {"HTTP/1.1 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n"}) {
        SCOPED_TRACE(head);
        // A byte every 0.3 s: each one comes well within every limit of a single receive. The
        // stand-in plays its script out before it answers the next call, so it ends soon after.
        std::vector<std::string> pieces{head + "1"};
        pieces.resize(10, "1");
        Reply(pieces, 300, 0);
        Clock::time_point start = Clock::now();
        ASSERT_TRUE(Fetch("ip.php", 2500));
        double seconds = SecondsSince(start);
        EXPECT_GE(seconds, 2.4);
        EXPECT_LT(seconds, 3.5);
        EXPECT_GE(ReadFileText(out).size(), 5u);
    }
}

TEST_F(Download, KeepsAtMost64KiBOfTheBody) {
    std::string body(100000, 'a');
    Reply({HttpAnswer("HTTP/1.1 200 OK", {"Content-Length: 100000"}, body)});
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out), body.substr(0, 65536));
    Reply({"HTTP/1.1 200 OK\r\n\r\n" + body}, 0, 0);
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFileText(out).size(), 65536u);
}

// The system's name lookup cannot be cut short. A child of the test sees a resolv.conf of its own
// (a private mount) naming a loopback name server that takes every question and never answers.
TEST(DownloadLookup, StalledNameLookupStillEndsWithinTheTimeLimit) {
    int server = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{AF_INET, htons(53), {htonl(0x7f4d0035)}, {}};  // 127.77.0.53
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "needs root";
    TempDir dir;
    WriteFileText(dir.File("resolv.conf"), "nameserver 127.77.0.53\noptions timeout:30 attempts:1\n");
    pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(dir.File("resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            _exit(99);
        Clock::time_point start = Clock::now();
        bool done = DownloadToFile("http://lumora-stalled.test/ip.php", dir.File("ip.txt"), 2000);
        double seconds = SecondsSince(start);
        _exit(done ? 98 : seconds < 1.9 ? 97 : seconds > 3.0 ? 96 : 0);
    }
    int status = -1;
    Clock::time_point start = Clock::now();
    while (waitpid(child, &status, WNOHANG) == 0 && SecondsSince(start) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (SecondsSince(start) >= 10 && kill(child, SIGKILL) == 0) waitpid(child, &status, 0);
    char question[512];
    EXPECT_GT(recv(server, question, sizeof question, MSG_DONTWAIT), 0) << "the lookup never asked";
    close(server);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "99 no private mount, 98 done, 97 too early, 96 too late";
}
