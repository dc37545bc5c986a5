// The firmware version fetch: the body rules, the charset decoding, opening
// libcurl, and real requests against servers on the loopback address that the
// test starts itself (openssl s_server with a certificate made here, and plain
// sockets).
#include "util/web.h"
#include "util/curl_library.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using lumen::web::decode_to_utf8;
using lumen::web::extract_body_text;
using lumen::web::fetch_newest_firmware_version;
using lumen::web::fetch_version;
using lumen::web::FetchFailure;
using lumen::web::FetchOptions;
using lumen::web::FetchResult;
using lumen::web::load_curl_library;

// ---- body text ----

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

// The tag is matched as the exact lower-case text <body>, so a tag with attributes or in capitals
// counts as absent and gives an empty text. Removing CR LF is a single pass: in CR CR LF LF the
// middle pair goes, and the CR and LF that then meet stay, since the result is not scanned again.
TEST(ExtractBodyText, FollowsTheBodyRules) {
    const std::vector<TextCase> cases = {
        {"CR LF pairs removed", "<html><body>\r\n1.2.3\r\n</body></html>", "1.2.3"},
        {"lone LF stays", "<body>\n1.2.3\n</body>", "\n1.2.3\n"},
        {"lone CR stays", "<body>\r1.2.3\r</body>", "\r1.2.3\r"},
        {"pairs are taken once, left to right", "<body>\r\r\n\n</body>", "\r\n"},
        {"nothing trimmed", "<body> \t1.2.3 </body>", " \t1.2.3 "},
        {"no end tag runs to the end", "<body>\r\n1.2.3\r\nmore", "1.2.3more"},
        {"second body tag ends the text", "<body>1.2.3<body>4.5.6</body>", "1.2.3"},
        {"first end tag after the body tag", "<body>1.2.3</body>4.5.6</body>", "1.2.3"},
        {"end tag before the body tag ignored", "</body><body>1.2.3</body>", "1.2.3"},
        {"end tag in capitals is text", "<body>1.2.3</BODY>", "1.2.3</BODY>"},
        {"body tag with attributes", "<html><body class=\"v\">1.2.3</body></html>", ""},
        {"body tag in capitals", "<HTML><BODY>1.2.3</BODY></HTML>", ""},
        {"no body tag", "1.2.3", ""},
        {"empty body", "<body></body>", ""},
        {"empty input", "", ""},
    };
    // The rows are independent, and EXPECT lets the loop go on after a mismatch, so one run shows
    // every failing row under its name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extract_body_text(c.input), c.expected);
    }
}

// ---- the version form ----

TEST(IsVersionText, TakesOneVersionAndNothingElse) {
    struct Case {
        const char* what;
        std::string text;
        bool version;
    };
    // The length limit is tested from both sides: "1." and 62 zeros make 64 characters and pass,
    // one zero more is refused. Two literals are split before the "3" on purpose: a hex escape
    // takes in every hex digit that follows, and "\0" followed by a digit would be read as one
    // octal escape. The NUL row also passes its length, 5, because a string built from a bare
    // pointer would end at the NUL and hold only "1.2".
    const std::vector<Case> cases = {
        {"dotted numbers", "1.2.3", true},
        {"between line breaks, as the body rules keep them", "\n1.2.3\n", true},
        {"spaces and tabs around", " \t1.2.3 ", true},
        {"a tag and a build", "v2.0.1-rc1+42_b", true},
        {"letters outside ASCII", "1.2.3-b\xC3\xA9ta", true},
        {"one digit", "7", true},
        {"64 characters", "1." + std::string(62, '0'), true},
        {"65 characters", "1." + std::string(63, '0'), false},
        {"empty", "", false},
        {"only line breaks", "\r\n\n", false},
        {"no digit", "beta", false},
        {"two words", "1.2.3 beta", false},
        {"markup", "<p>1.2.3</p>", false},
        {"an error page's text", "Service Unavailable 503", false},
        {"a control character",
         "1.2\x01"
         "3",
         false},
        {"a NUL byte",
         std::string("1.2\0"
                     "3",
                     5),
         false},
        {"undecodable bytes (U+FFFD)", "1.2.3\xEF\xBF\xBD", false},
        {"a C1 control (U+0085)", "1.2.3\xC2\x85", false},
        {"a no-break space inside (U+00A0)",
         "1.2\xC2\xA0"
         "3",
         false},
        {"a line separator (U+2028)", "1.2.3\xE2\x80\xA8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lumen::web::is_version_text(c.text), c.version);
    }
}

// ---- charset decoding ----

struct DecodeCase {
    const char* name;
    std::string content_type;
    std::string body;
    std::string expected;
};

TEST(DecodeToUtf8, UsesTheDeclaredCharset) {
    // U+FFFD, the replacement character, as its three UTF-8 bytes.
    const std::string fffd = "\xEF\xBF\xBD";
    // The number of replacement characters matters as much as their place. E2 82 is a valid start
    // of a longer sequence, so the two bytes become one U+FFFD and the x after them survives. C0
    // can never start a sequence, A0 may not follow ED, and 90 may not follow F4, so in those rows
    // each byte is replaced on its own, giving two, three and four.
    const std::vector<DecodeCase> cases = {
        {"no charset is UTF-8", "text/html", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"no header is UTF-8", "", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"latin-1", "text/html; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"latin-1 keeps C1 controls", "text/html; charset=iso-8859-1", "\x80", "\xC2\x80"},
        {"quoted label, other parameters first", "text/html; q=1;  Charset = \"Latin1\" ", "\xFF", "\xC3\xBF"},
        {"windows-1252 high range", "text/html;charset=windows-1252", "\x80\x99\xE9",
         "\xE2\x82\xAC\xE2\x84\xA2\xC3\xA9"},
        {"windows-1252 undefined byte", "text/html; charset=cp1252", "a\x81z", "a" + fffd + "z"},
        {"us-ascii rejects high bytes", "text/plain; charset=us-ascii", "1.2\xE9", "1.2" + fffd},
        {"unknown charset read as UTF-8", "text/html; charset=x-unheard-of", "caf\xC3\xA9\xFF", "caf\xC3\xA9" + fffd},
        {"stray byte in UTF-8", "text/html; charset=utf-8", "1.2\xFF.3", "1.2" + fffd + ".3"},
        {"cut sequence keeps the next byte", "text/html; charset=utf-8", "\xE2\x82x", fffd + "x"},
        {"overlong form", "text/html; charset=utf-8", "\xC0\xAF", fffd + fffd},
        {"surrogate", "text/html; charset=utf-8", "\xED\xA0\x80", fffd + fffd + fffd},
        {"past U+10FFFF", "text/html; charset=utf-8", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"sequence cut by the end", "text/html; charset=utf-8", "ok\xF0\x9F\x98", "ok" + fffd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call takes the body first and the content type second, the reverse of the order in
        // the rows. Both are strings there, so a mix-up would show only as wrong results.
        EXPECT_EQ(decode_to_utf8(c.body, c.content_type), c.expected);
    }
}

// ---- opening libcurl ----

// A library that is not there, and one that is but has none of curl's
// functions, each give the reason instead of a table.
TEST(CurlLibrary, ALibraryThatCannotServeGivesTheReason) {
    struct LoadCase {
        const char* name;
        std::string reason;
    };
    // The two rows fail at different stages: the first name cannot be opened at all, while libc
    // opens and then lacks the first function looked up. The reasons are the dynamic loader's own
    // wording, so they are searched for inside the message and not compared with the whole of it.
    const std::vector<LoadCase> cases = {
        {"libcurl-not-there.so.4", "libcurl-not-there.so.4: cannot open shared object file"},
        {"libc.so.6", "undefined symbol: curl_global_init"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = load_curl_library(c.name);
        // This must be an ASSERT, because the lines below read error(), which exists only when
        // loading failed.
        ASSERT_FALSE(loaded.has_value());
        const std::string prefix = std::string("the network library ") + c.name + " could not be loaded: ";
        EXPECT_EQ(loaded.error().substr(0, prefix.size()), prefix);
        EXPECT_NE(loaded.error().find(c.reason), std::string::npos) << loaded.error();
    }
}

// ---- servers on the loopback address ----

class Fd {
public:
    // The default of -1 stands for "no descriptor". A failed socket() or accept() also returns -1,
    // so its result can be wrapped first and checked afterwards.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        // Zero is a valid descriptor, so only negative values are skipped.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same number a second time, by when it may belong to another socket.
    // Ownership is passed on through a unique_ptr instead.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A TCP socket bound to 127.0.0.1 on a port the system picks; listening if asked.
std::optional<std::pair<std::unique_ptr<Fd>, int>> loopback_socket(bool listening) {
    // The descriptor is owned from here on, so each early return below closes it.
    auto fd = std::make_unique<Fd>(::socket(AF_INET, SOCK_STREAM, 0));
    if (fd->get() < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port, which lets test runs share a machine without
    // agreeing on numbers. The port chosen is known only after bind, hence the getsockname call
    // further down.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd->get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return std::nullopt;
    // Once listen succeeds, the kernel completes incoming connections by itself, up to the
    // backlog, even if accept is never called. The case of a server that never answers depends on
    // this.
    if (listening && ::listen(fd->get(), 4) != 0) return std::nullopt;
    if (::getsockname(fd->get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
    return std::pair{std::move(fd), static_cast<int>(ntohs(address.sin_port))};
}

std::string loopback_url(const char* scheme, int port, std::string_view path) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/" + std::string(path);
}

// An HTTP reply: status line, headers, a Content-Length for the body, and the body.
std::string reply(std::string_view status, std::string_view headers, std::string_view body) {
    // The headers must be empty or end with CR LF themselves, because Content-Length follows them
    // directly. The length counts bytes: for <body>moved</body> it is 18.
    return std::string(status) + "\r\n" + std::string(headers) + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// Makes a self-signed certificate and its key; gives the failure's text, empty on success.
std::string make_certificate(const QString& cert, const QString& key, const QString& subject, const QString& names) {
    // The key is left without a passphrase (-nodes), so the server can read it with nobody there
    // to type one. The names go into subjectAltName, which is where a client looks for the host or
    // address it connected to.
    const auto result = lumen::test::run_program(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), subject,
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + names, QStringLiteral("-keyout"), key,
         QStringLiteral("-out"), cert},
        QProcessEnvironment::systemEnvironment());
    if (result.crashed || result.exit_code != 0) {
        return "openssl req failed: " + result.standard_error.toStdString();
    }
    return {};
}

// `openssl s_server -HTTP` serving the files of one folder; each file is a
// whole reply with its own status line and headers. It answers one connection
// after the other until it is killed.
class TlsFileServer {
public:
    TlsFileServer() = default;
    TlsFileServer(const TlsFileServer&) = delete;
    TlsFileServer& operator=(const TlsFileServer&) = delete;
    // The server does not end by itself, so it is killed here. The wait lets the process be gone
    // before its folder is removed.
    ~TlsFileServer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Starts the server and waits until it listens; gives the failure's text, empty on success.
    std::string start(const QString& folder, const QString& cert, const QString& key, const QString& log) {
        // Output goes to files, so a full pipe can never stall the server.
        process_.setWorkingDirectory(folder);
        // start() reads this same file below to learn the port.
        process_.setStandardOutputFile(log);
        process_.setStandardErrorFile(log + QStringLiteral(".err"));
        // Port 0 again leaves the choice to the system, so two of these servers can run side by
        // side.
        process_.start(QStringLiteral("openssl"),
                       {QStringLiteral("s_server"), QStringLiteral("-HTTP"), QStringLiteral("-http_server_binmode"),
                        QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"), QStringLiteral("-cert"), cert,
                        QStringLiteral("-key"), key});
        if (!process_.waitForStarted(10000)) return "openssl s_server did not start";

        // The port is printed once the socket listens.
        const std::string marker = "ACCEPT 127.0.0.1:";
        // The steady clock keeps the 20 seconds true even if the system time is changed meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string out = lumen::test::read_file(log).toStdString();
            const size_t at = out.find(marker);
            const size_t end = at == std::string::npos ? at : out.find('\n', at);
            if (end != std::string::npos) {
                port_ = std::stoi(out.substr(at + marker.size(), end - at - marker.size()));
                return {};
            }
            // This is also the pause between two looks at the log: it waits up to 50 ms and
            // returns true as soon as the process ends, so a server that fails at once is reported
            // without waiting for the deadline.
            if (process_.waitForFinished(50)) {
                return "openssl s_server ended: " + lumen::test::read_file(log + QStringLiteral(".err")).toStdString();
            }
        }
        return "openssl s_server did not report its port";
    }

    // Usable only after start() has returned an empty text; until then the port is 0.
    std::string url(std::string_view path) const { return loopback_url("https", port_, path); }

private:
    QProcess process_;
    int port_ = 0;
};

// Answers one plain HTTP request with a fixed reply and keeps the request's head.
class OneShotHttpServer {
public:
    // If the socket cannot be set up, no thread is started and port() stays 0, which the test has
    // to check. The thread comes last because serve() uses the listener from its first line.
    explicit OneShotHttpServer(std::string response) : response_(std::move(response)) {
        auto socket = loopback_socket(true);
        if (!socket) return;
        listener_ = std::move(socket->first);
        port_ = socket->second;
        thread_ = std::thread([this] { serve(); });
    }
    OneShotHttpServer(const OneShotHttpServer&) = delete;
    OneShotHttpServer& operator=(const OneShotHttpServer&) = delete;
    // Destroying a std::thread that is still joinable ends the whole program, so the join is
    // needed even when a test stops early. The time limits in serve() keep a missing client from
    // blocking it forever.
    ~OneShotHttpServer() {
        if (thread_.joinable()) thread_.join();
    }

    int port() const { return port_; }
    // The request up to its empty line; waits for the server to end.
    std::string request() {
        // The join also makes the thread's write to request_ visible here without a lock. A second
        // call finds nothing to join and returns the same text.
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    void serve() {
        pollfd waiting{listener_->get(), POLLIN, 0};
        // Without a client within 15 seconds the thread gives up and the request stays empty.
        if (::poll(&waiting, 1, 15000) != 1) return;
        Fd client(::accept(listener_->get(), nullptr, nullptr));
        if (client.get() < 0) return;
        std::string received;
        char buffer[4096];
        // TCP may deliver the head in pieces, even splitting the empty line between two reads, so
        // the whole text so far is searched each time. The size bound ends the loop for a client
        // that never sends an empty line.
        while (received.find("\r\n\r\n") == std::string::npos && received.size() < 65536) {
            pollfd reading{client.get(), POLLIN, 0};
            if (::poll(&reading, 1, 15000) != 1) return;
            const ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
            // Zero means the client closed the connection, a negative value an error. Either way
            // the head is incomplete and is not kept.
            if (n <= 0) return;
            received.append(buffer, static_cast<size_t>(n));
        }
        // The cut is made before the CR LF that ends the last header, so the kept text has no line
        // break at its end.
        request_ = received.substr(0, received.find("\r\n\r\n"));
        size_t sent = 0;
        while (sent < response_.size()) {
            // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise
            // SIGPIPE would end the test program. send may take only part of the data, hence the
            // running offset.
            const ssize_t n = ::send(client.get(), response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

    std::string response_;
    std::unique_ptr<Fd> listener_;
    int port_ = 0;
    std::thread thread_;
    // Written by the server's thread and read only after the join in request().
    std::string request_;
};

// Ends with CR LF, as reply() requires, so another header can be appended directly.
const std::string HTML = "Content-Type: text/html\r\n";

// Two TLS servers for the whole suite: one whose certificate names 127.0.0.1
// (trusted through ca_file), one whose certificate names another host.
class FetchTest : public ::testing::Test {
protected:
    // Runs once for the suite: writes the pages, makes both certificates, then starts both
    // servers. The first failure ends the work and stays in setup_error_, from where SetUp()
    // reports it.
    static void SetUpTestSuite() {
        // A proxy from the environment must not take loopback requests away.
        ::setenv("no_proxy", "*", 1);
        ::setenv("NO_PROXY", "*", 1);

        folder_ = new QTemporaryDir();
        const QString root = folder_->path();
        const QString pages = root + QStringLiteral("/pages");
        QDir().mkpath(pages);
        // The files come from the same table that the test walks through, so each URL path has its
        // file and its expected result in one row.
        for (const auto& c : page_cases()) {
            lumen::test::write_file(pages + QStringLiteral("/") + QString::fromUtf8(c.name),
                                    QByteArray::fromStdString(c.reply));
        }

        setup_error_ = new std::string(
            make_certificate(root + QStringLiteral("/cert.pem"), root + QStringLiteral("/key.pem"),
                             QStringLiteral("/CN=localhost"), QStringLiteral("DNS:localhost,IP:127.0.0.1")));
        if (setup_error_->empty()) {
            *setup_error_ =
                make_certificate(root + QStringLiteral("/other.pem"), root + QStringLiteral("/other-key.pem"),
                                 QStringLiteral("/CN=elsewhere.example"), QStringLiteral("DNS:elsewhere.example"));
        }
        // The server pointers stay null on this path. No test touches them, because SetUp() fails
        // first.
        if (!setup_error_->empty()) return;

        server_ = new TlsFileServer();
        *setup_error_ = server_->start(pages, root + QStringLiteral("/cert.pem"), root + QStringLiteral("/key.pem"),
                                       root + QStringLiteral("/server.log"));
        if (!setup_error_->empty()) return;
        other_server_ = new TlsFileServer();
        *setup_error_ =
            other_server_->start(pages, root + QStringLiteral("/other.pem"), root + QStringLiteral("/other-key.pem"),
                                 root + QStringLiteral("/other-server.log"));
    }

    static void TearDownTestSuite() {
        // The servers go before the folder, as they serve its pages and write their logs into it.
        // Deleting a null pointer does nothing, so this also fits a setup that stopped halfway.
        delete other_server_;
        delete server_;
        delete folder_;
        delete setup_error_;
        // Cleared so that a repeated run of the suite in the same process starts from the initial
        // state.
        other_server_ = server_ = nullptr;
        folder_ = nullptr;
        setup_error_ = nullptr;
    }

    // A fatal failure in SetUp() keeps googletest from running the test's body.
    void SetUp() override { ASSERT_TRUE(setup_error_->empty()) << *setup_error_; }

    // The self-signed certificate serves as its own authority here. It vouches for the first
    // server only, not for the one with the other certificate.
    static FetchOptions trusting() {
        FetchOptions options;
        options.ca_file = (folder_->path() + QStringLiteral("/cert.pem")).toStdString();
        return options;
    }

    struct PageCase {
        const char* name;  // also the file's name on the server
        std::string reply;
        // An empty text means that the request must fail, in the way the failure field tells.
        std::string expected;
        // Without a version: what the request tells of it.
        FetchFailure failure = FetchFailure::no_version;
    };

    static std::vector<PageCase> page_cases() {
        // The page at the front is complete and holds a good version, so this row passes only if
        // an oversized reply is refused as a whole and not cut and then read.
        std::string oversized = "HTTP/1.1 200 OK\r\n" + HTML + "Connection: close\r\n\r\n<body>1.2.3</body>";
        // The spaces alone reach the limit, so with the 18 bytes of the page before them the body
        // is over it, whether or not headers are counted.
        oversized.append(lumen::web::MAX_REPLY_BYTES, ' ');
        // Bytes of every value, with a body tag in the middle of them, as a
        // file served by mistake may hold one.
        std::string binary;
        // 37 is odd and so shares no factor with 256, which makes each run of 256 steps produce
        // every byte value once; 2048 steps do so eight times. The bytes start 11, 48, 85 and are
        // the same in every run.
        for (int i = 0; i < 2048; ++i) binary += static_cast<char>((i * 37 + 11) % 256);
        // With the tag there, the body rules do find a text, the 1348 bytes after it, and it is
        // left to the check of the version's form to refuse it.
        binary.insert(700, "<body>");
        return {
            {"crlf", reply("HTTP/1.1 200 OK", HTML, "<html>\r\n<body>\r\n1.2.3\r\n</body>\r\n</html>\r\n"), "1.2.3"},
            {"lf", reply("HTTP/1.1 200 OK", HTML, "<html>\n<body>\n1.2.3\n</body>\n</html>\n"), "\n1.2.3\n"},
            {"attributes", reply("HTTP/1.1 200 OK", HTML, "<html><body class=\"v\">1.2.3</body></html>"), ""},
            {"capitals", reply("HTTP/1.1 200 OK", HTML, "<HTML><BODY>1.2.3</BODY></HTML>"), ""},
            {"no-end-tag", reply("HTTP/1.1 200 OK", HTML, "<html><body>\r\n1.2.3\r\n"), "1.2.3"},
            {"latin-1",
             reply("HTTP/1.1 200 OK", "Content-Type: text/html; charset=iso-8859-1\r\n", "<body>1.2.3-b\xE9ta</body>"),
             "1.2.3-b\xC3\xA9ta"},
            {"moved-301", reply("HTTP/1.1 301 Moved Permanently", HTML + "Location: /crlf\r\n", "<body>moved</body>"),
             "", FetchFailure::no_answer},
            {"found-302", reply("HTTP/1.1 302 Found", HTML + "Location: /crlf\r\n", "<body>moved</body>"), "",
             FetchFailure::no_answer},
            {"not-found", reply("HTTP/1.1 404 Not Found", HTML, "<body>1.2.3</body>"), "", FetchFailure::no_answer},
            // No Content-Length: the size limit has to stop the stream itself.
            {"oversized", oversized, ""},
            // Status 200 with something else than the page: never a version.
            {"binary", reply("HTTP/1.1 200 OK", "Content-Type: application/octet-stream\r\n", binary), ""},
            {"error-page", reply("HTTP/1.1 200 OK", HTML, "<html><body><h1>Service unavailable</h1></body></html>"),
             ""},
            {"long-text", reply("HTTP/1.1 200 OK", HTML, "<body>" + std::string(1903, '7') + "</body>"), ""},
        };
    }

    static inline QTemporaryDir* folder_ = nullptr;
    static inline std::string* setup_error_ = nullptr;
    static inline TlsFileServer* server_ = nullptr;
    static inline TlsFileServer* other_server_ = nullptr;
};

// Each page is fetched through both functions: one gives the bare text, the other also the kind of
// failure. The 404 row holds a well-formed version in its body, so it shows that the status
// decides before the text does.
TEST_F(FetchTest, RepliesGiveTheBodyTextOnlyForStatus200) {
    for (const auto& c : page_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fetch_newest_firmware_version(server_->url(c.name), trusting()), c.expected);
        const FetchResult result = fetch_version(server_->url(c.name), trusting());
        // A row that expects a version must report no failure: "crlf" gives none, "attributes" the
        // default no_version, and "not-found" its own no_answer.
        EXPECT_EQ(result.failure, c.expected.empty() ? c.failure : FetchFailure::none) << result.detail;
    }
}

// Every case must give an empty version together with a reason in detail, and the log must stay
// empty throughout. The last request is ended by its callback, which returns false, and must be
// told apart from a timeout on the same silent server.
TEST_F(FetchTest, FailuresGiveEmptyTextAndLogNothing) {
    // In place before the first request, so that nothing logged on the way is missed.
    lumen::test::LogCapture capture;

    auto silent = loopback_socket(true);  // the kernel accepts; nobody ever answers
    ASSERT_TRUE(silent);
    // Holding the port without listening also keeps any other program from taking it, so the
    // refusal is certain for as long as the test runs.
    auto unheard = loopback_socket(false);  // bound but not listening: connections are refused
    ASSERT_TRUE(unheard);

    // The silent server would otherwise hold the test for the full default time, and every case is
    // requested twice.
    FetchOptions short_wait = trusting();
    short_wait.timeout_ms = 1500;
    short_wait.connect_timeout_ms = 1500;
    // This trusts the second server's own certificate, so the only thing left to fail is the name:
    // it is made out to elsewhere.example, while the URL says 127.0.0.1.
    FetchOptions other_trusted;
    other_trusted.ca_file = (folder_->path() + QStringLiteral("/other.pem")).toStdString();

    struct FailureCase {
        const char* name;
        std::string url;
        FetchOptions options;
        FetchFailure failure;
    };
    const std::vector<FailureCase> cases = {
        {"certificate not trusted by the system", server_->url("crlf"), FetchOptions{}, FetchFailure::no_answer},
        {"certificate trusted but for another host", other_server_->url("crlf"), other_trusted,
         FetchFailure::no_answer},
        {"server accepts and never answers", loopback_url("https", silent->second, "lumenstave/w/"), short_wait,
         FetchFailure::no_answer},
        {"connection refused", loopback_url("https", unheard->second, "lumenstave/w/"), short_wait,
         FetchFailure::no_answer},
        // A name that never resolves (reserved for exactly that).
        {"host name not found", "https://version.invalid/lumenstave/w/", short_wait, FetchFailure::no_network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fetch_newest_firmware_version(c.url, c.options), "");
        const FetchResult result = fetch_version(c.url, c.options);
        EXPECT_EQ(result.version, "");
        EXPECT_EQ(result.failure, c.failure) << result.detail;
        // The detail is checked only for being there, since its wording comes from the network
        // library and may vary.
        EXPECT_FALSE(result.detail.empty());
    }
    // A cancel is a kind of its own.
    EXPECT_EQ(
        fetch_version(loopback_url("https", silent->second, "lumenstave/w/"), short_wait, [] { return false; }).failure,
        FetchFailure::cancelled);
    // The streamed part is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(capture.lines().empty()) << capture.lines().front().message;
}

// Plain HTTP, so the request can be read on the wire: only the user agent of
// our own, besides the Host line that HTTP requires.
TEST(Fetch, SendsOnlyTheUserAgentHeader) {
    // This server answers a single connection, so the test can make only one fetch, unlike the
    // tests above that make two for each case.
    OneShotHttpServer server(reply("HTTP/1.1 200 OK", HTML, "<body>\r\n1.2.3\r\n</body>"));
    ASSERT_NE(server.port(), 0);

    // The default options are used on purpose: the headers checked below are those of an ordinary
    // request.
    EXPECT_EQ(fetch_newest_firmware_version(loopback_url("http", server.port(), "lumenstave/w/")), "1.2.3");

    // The comparison covers the whole head, so any further header breaks it, such as the Accept
    // line that libcurl adds unless told not to.
    const std::string expected = "GET /lumenstave/w/ HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                 "\r\nUser-Agent: Mozilla/5.0";
    // request() waits for the server's thread, so the text is complete when it is compared.
    EXPECT_EQ(server.request(), expected);
}

}  // namespace
