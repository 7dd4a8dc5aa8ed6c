/*
 * Tests an HTTP client against a real server on the loopback interface, together with the host
 * look-up and connect helpers it uses. LoopbackServer runs one thread that accepts connections one
 * at a time and splits what arrives into requests at the blank line ending each head. It records
 * every request under a mutex and asks a per-test script for the raw bytes to answer with,
 * optionally closing, hanging or sending them slowly. Tests then read the recorded requests and
 * the connection count to see what went over the wire, and Failure turns a thrown HttpError into
 * its message for comparison.
 */
#include "http/HttpClient.h"
#include "rtl/Handles.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>

#include "http/HttpError.h"
#include "http/Socket.h"

namespace quenlap::http {
namespace {

using namespace std::chrono_literals;

// A one-MiB limit (1024 × 1024 = 1048576 bytes) under the name "The body"; no answer in the tests
// that use it comes near that size.
const BodyLimit kLimit{1024 * 1024, "The body"};

// A socket bound to a free loopback port; its port in `port`.
int BindLoopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Value-initialised, so sin_port is zero and bind lets the system choose a free port, which
  // getsockname then reads back; the socket stays bound, holding the port until the descriptor is
  // closed.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The port comes back in network byte order, hence ntohs.
  port = ntohs(address.sin_port);
  return fd;
}

// A label server on loopback that answers each request as the test says and keeps what it got.
class LoopbackServer {
 public:
  // What one request gets back: raw bytes sent unparsed, so a test can send malformed, interim or
  // extra answers.
  struct Answer {
    std::string bytes;
    bool close = false;                 // close the connection after answering
    bool hang = false;                  // never answer
    std::chrono::milliseconds pace{0};  // send a byte at a time, this far apart
  };
  using Script = std::function<Answer(int index, const std::string& request)>;

  // Binds, listens and only then starts the serving thread, which accepts on listener_ at once;
  // the thread starts in the body, after every member, including those declared after thread_, has
  // been constructed.
  explicit LoopbackServer(Script script) : script_(std::move(script)) {
    listener_.reset(BindLoopback(port_));
    listen(listener_.get(), 8);
    thread_ = std::thread([this] { Serve(); });
  }
  // Sets stopping_ first so a hanging or paced answer stops, then shuts the listener down so the
  // blocked accept fails and Serve returns, and joins before closing the listener. A connection
  // waiting in recv ends only when the client closes it; each test below declares its client after
  // the server, so the client is destroyed first.
  ~LoopbackServer() {
    stopping_ = true;
    shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
    listener_.reset();
  }

  // The URL for a target on this server, in the form passed to HttpClient::Get.
  std::string Address(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  int Port() const { return port_; }
  // Returns a copy taken under the lock, since the serving thread may append at the same time.
  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Connections accepted so far; a count of 1 after two requests shows the client reused its
  // connection.
  int Connections() const { return connections_; }

 private:
  // Serves one connection at a time, so while a client keeps a connection open no other connection
  // is accepted.
  void Serve() {
    for (;;) {
      const rtl::UniqueFd connection(accept(listener_.get(), nullptr, nullptr));
      // accept fails once the destructor shuts the listener down, which ends the thread; any other
      // accept failure ends it too.
      if (!connection) return;
      const int fd = connection.get();
      ++connections_;
      std::string pending;
      bool open = true;
      // One pass per request on the same connection, so requests sent over a kept connection are
      // split apart here.
      while (open && !stopping_) {
        std::size_t end;
        // Reads until the blank line that ends a request head; request bodies are never read, and
        // bytes past the blank line stay in pending for the next pass.
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
          char buffer[4096];
          const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
          if (n <= 0) {
            open = false;
            break;
          }
          pending.append(buffer, static_cast<std::size_t>(n));
        }
        if (!open) break;
        // The four added bytes keep the final CRLF CRLF in the recorded request, which the tests
        // search for.
        const std::string request = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        int index;
        {
          std::lock_guard lock(mutex_);
          // The index counts every request this server has seen across all connections, so index 0
          // in a script is the very first request, not the first on each connection.
          index = static_cast<int>(requests_.size());
          requests_.push_back(request);
        }
        const Answer answer = script_(index, request);
        // A hanging answer records the request, sends nothing and holds the connection until the
        // server stops, then drops it.
        if (answer.hang) {
          while (!stopping_) std::this_thread::sleep_for(10ms);
          break;
        }
        // A paced answer sends one byte per interval and stops early once a send fails or the
        // server is stopping.
        if (answer.pace > 0ms) {
          for (std::size_t i = 0; i < answer.bytes.size() && open && !stopping_; ++i) {
            open = send(fd, &answer.bytes[i], 1, MSG_NOSIGNAL) == 1;
            std::this_thread::sleep_for(answer.pace);
          }
        } else {
          // Sent in one call with MSG_NOSIGNAL, so a client that already closed gives an error
          // return instead of a SIGPIPE.
          send(fd, answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL);
        }
        // A closing answer leaves the loop; the UniqueFd then closes the connection and the outer
        // loop waits for the next one.
        open = open && !answer.close;
      }
    }
  }

  Script script_;
  rtl::UniqueFd listener_;
  int port_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  // Atomic, since the test thread reads these while the serving thread writes them.
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
};

// Runs the action and returns the message of the HttpError it threw, or "no failure" if it
// returned; any other exception passes through.
std::string Failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const HttpError& e) {
    return e.what();
  }
  return "no failure";
}

// The expected request line shows how the target is sent: the "#frag" fragment is dropped, the CR
// and LF are percent-encoded as %0D%0A so no extra header line forms, spaces and the empty key
// pass unchanged, and the two non-ASCII bytes become one "?". Only Host (with the port), Accept
// and User-Agent follow, in that order.
TEST(HttpClientTest, SendsExactlyTheseBytes) {
  LoopbackServer server([](int, const std::string&) {
    return LoopbackServer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"};
  });
  HttpClient client;
  client.Get(server.Address("/morvik/tools/label/?userid=a b&=\xC3\xB1\r\nX: y&id=7#frag"), kLimit);
  const std::string port = std::to_string(server.Port());
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "GET /morvik/tools/label/?userid=a b&=?%0D%0AX: y&id=7 HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                port +
                "\r\n"
                "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                "\r\n");
}

// The cookie set with Path=/morvik on the first answer goes back as the last header of the second
// request, whose path lies under it; the first request carries none, and one accepted connection
// shows both requests shared it.
TEST(HttpClientTest, ReusesAKeptConnectionAndCarriesCookies) {
  LoopbackServer server([](int index, const std::string&) {
    if (index == 0) {
      return LoopbackServer::Answer{
          "HTTP/1.1 200 OK\r\nSet-Cookie: sid=42; Path=/morvik\r\nContent-Length: 3\r\n\r\nabc"};
    }
    return LoopbackServer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
  });
  HttpClient client;
  std::string body;
  client.Get(
      server.Address("/morvik/tools/label/l.fr3"), [&](std::string_view b) { body.append(b); },
      kLimit);
  EXPECT_EQ(body, "abc");
  EXPECT_EQ(client.Get(server.Address("/morvik/tools/label/?userid=u&id=1"), kLimit), "ok");
  EXPECT_EQ(server.Connections(), 1);
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_NE(server.Requests()[1].find("\r\nCookie: sid=42\r\n\r\n"), std::string::npos)
      << server.Requests()[1];
  EXPECT_EQ(server.Requests()[0].find("Cookie"), std::string::npos);
}

// Whether the close is announced with a Connection: close header or not, the server drops the
// connection after the first answer (the true in Answer is its close field); the second Get must
// notice and connect again, hence two connections.
TEST(HttpClientTest, ConnectsAnewWhenTheServerCloses) {
  for (const char* closing : {"Connection: close\r\n", ""}) {
    const bool announced = *closing != '\0';
    LoopbackServer server([&](int, const std::string&) {
      return LoopbackServer::Answer{
          std::string("HTTP/1.1 200 OK\r\n") + closing + "Content-Length: 2\r\n\r\nok", true};
    });
    HttpClient client;
    EXPECT_EQ(client.Get(server.Address("/a"), kLimit), "ok");
    std::this_thread::sleep_for(50ms);  // let the close arrive
    EXPECT_EQ(client.Get(server.Address("/b"), kLimit), "ok")
        << (announced ? "announced" : "silent");
    EXPECT_EQ(server.Connections(), 2);
  }
}

// The same name comes back as identical bytes whether the server sends UTF-8 with no charset or
// one Latin-1 byte under charset=iso-8859-1, so text in a declared charset is converted to UTF-8
// before it is returned.
TEST(HttpClientTest, RecordTextByCharset) {
  LoopbackServer server([](int, const std::string& request) {
    const std::string type = request.find("/plain") != std::string::npos
                                 ? "application/json"
                                 : "application/json; charset=iso-8859-1";
    const std::string body =
        request.find("/plain") != std::string::npos ? "Jos\xC3\xA9" : "Jos\xE9";
    return LoopbackServer::Answer{"HTTP/1.1 200 OK\r\nContent-Type: " + type +
                                  "\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\n\r\n" + body};
  });
  HttpClient client;
  EXPECT_EQ(client.Get(server.Address("/plain"), kLimit), "Jos\xC3\xA9");
  EXPECT_EQ(client.Get(server.Address("/latin1"), kLimit), "Jos\xC3\xA9");
}

// The server never answers /hang, answers /100 with an interim 100 Continue and then a 404, and
// answers anything else with a 302 that has no Location.
TEST(HttpClientTest, FailuresCarryTheirMessages) {
  LoopbackServer server([](int, const std::string& request) {
    if (request.find("/hang") != std::string::npos) return LoopbackServer::Answer{"", false, true};
    if (request.find("/100") != std::string::npos) {
      return LoopbackServer::Answer{
          "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"};
    }
    return LoopbackServer::Answer{"HTTP/1.1 302 Found\r\nContent-Length: 5\r\n\r\nmoved"};
  });
  HttpClient client;
  // Bounds the wait on /hang, so that case fails after about 300 ms.
  client.ReadTimeout = 300ms;
  std::string delivered;
  const BodySink sink = [&](std::string_view b) { delivered.append(b); };

  // A failed status becomes the message, the status line itself; after an interim answer, the
  // final status is the one reported.
  EXPECT_EQ(Failure([&] { client.Get(server.Address("/302"), sink, kLimit); }),
            "HTTP/1.1 302 Found");
  EXPECT_EQ(Failure([&] { client.Get(server.Address("/100"), sink, kLimit); }),
            "HTTP/1.1 404 Not Found");
  EXPECT_EQ(delivered, "") << "a failure's body is thrown away";
  EXPECT_EQ(server.Requests().size(), 2u) << "a redirect without a Location is a failure";
  EXPECT_EQ(Failure([&] { client.Get(server.Address("/hang"), kLimit); }), "Read timed out.");

  // These failures come before any request is sent: an empty host, a name that cannot be resolved
  // and a port past 65535 each give a message in the form "Socket Error # code", CRLF, text.
  EXPECT_EQ(Failure([&] { client.Get("http://:81/x", kLimit); }), "A Host is required");
  EXPECT_EQ(Failure([&] { client.Get("http://no..such.host:81/x", kLimit); }),
            "Socket Error # 11001\r\nHost not found.");
  EXPECT_EQ(Failure([&] { client.Get("http://127.0.0.1:70000/x", kLimit); }),
            "Socket Error # 22\r\nInvalid argument.");
}

// The server takes the target from the request line (after "GET "), redirects five targets and
// echoes any other as the body, so a followed redirect shows where it landed.
TEST(HttpClientTest, RedirectsAreFollowedOnTheSameHostOnly) {
  LoopbackServer server([](int, const std::string& request) {
    const std::string target = request.substr(4, request.find(' ', 4) - 4);
    const auto redirect = [](const std::string& status, const std::string& location) {
      return LoopbackServer::Answer{"HTTP/1.1 " + status + "\r\nLocation: " + location +
                                    "\r\nContent-Length: 5\r\n\r\nmoved"};
    };
    if (target == "/moved") return redirect("301 Moved Permanently", "/label/here.fr3");
    // A relative Location resolves against the request's directory: /dir/a with b?x=1 gives
    // /dir/b?x=1.
    if (target == "/dir/a") return redirect("307 Temporary Redirect", "b?x=1");
    // /loop redirects to itself: the client sends it four times, the original plus three follows,
    // then fails.
    if (target == "/loop") return redirect("302 Found", "/loop");
    if (target == "/away") return redirect("308 Permanent Redirect", "http://other.example:81/x");
    if (target == "/ftp") return redirect("302 Found", "ftp://127.0.0.1/x");
    return LoopbackServer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: " +
                                  std::to_string(target.size()) + "\r\n\r\n" + target};
  });
  HttpClient client;
  struct Row {
    const char* target;
    const char* body;     // null: a failure
    const char* failure;  // its message
    std::vector<std::string> requested;
  } rows[] = {
      {"/moved", "/label/here.fr3", "", {"/moved", "/label/here.fr3"}},
      {"/dir/a", "/dir/b?x=1", "", {"/dir/a", "/dir/b?x=1"}},
      {"/loop",
       nullptr,
       "The label server redirected the request more than 3 times.",
       {"/loop", "/loop", "/loop", "/loop"}},
      {"/away",
       nullptr,
       "The label server redirected the request to another host, other.example, which Quenlap "
       "does not follow.",
       {"/away"}},
      {"/ftp",
       nullptr,
       "The label server redirected the request to an address Quenlap cannot reach: "
       "ftp://127.0.0.1/x",
       {"/ftp"}},
  };
  // All rows share one server whose request log only grows; seen marks where this row's requests
  // begin, so each row compares only the targets it caused.
  std::size_t seen = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    if (row.body) {
      EXPECT_EQ(client.Get(server.Address(row.target), kLimit), row.body);
    } else {
      EXPECT_EQ(Failure([&] { client.Get(server.Address(row.target), kLimit); }), row.failure);
    }
    const std::vector<std::string> requests = server.Requests();
    std::vector<std::string> targets;
    for (std::size_t i = seen; i < requests.size(); ++i) {
      targets.push_back(requests[i].substr(4, requests[i].find(' ', 4) - 4));
    }
    seen = requests.size();
    EXPECT_EQ(targets, row.requested);
  }
}

// The first answer carries a second full answer straight after its two declared bytes, on a
// connection the server keeps open. The second Get gets "good" over a new connection, so the
// client dropped the connection holding leftover bytes instead of reading "evil" as its next
// answer.
TEST(HttpClientTest, BytesBeyondAnAnswerNeverRideOnAKeptConnection) {
  LoopbackServer server([](int index, const std::string&) {
    if (index == 0) {
      return LoopbackServer::Answer{
          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"
          "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nevil"};
    }
    return LoopbackServer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ngood"};
  });
  HttpClient client;
  EXPECT_EQ(client.Get(server.Address("/a"), kLimit), "ok");
  EXPECT_EQ(client.Get(server.Address("/b"), kLimit), "good");
  EXPECT_EQ(server.Connections(), 2);
}

// Each answer is sent and then the connection is closed: ten 100 Continue answers with cookies
// before the 200 are accepted, while a thousand interim answers, or 100000 blank lines before the
// status line, are refused with the messages shown.
TEST(HttpClientTest, EndlessPreludesAreRefused) {
  std::string continues;
  for (int i = 0; i < 10; ++i) continues += "HTTP/1.1 100 Continue\r\nSet-Cookie: a=1\r\n\r\n";
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  std::string flood;
  for (int i = 0; i < 1000; ++i) flood += "HTTP/1.1 100 Continue\r\n\r\n";
  const std::pair<std::string, std::string> rows[] = {
      {continues + ok, "ok"},
      {flood + ok,
       "The label server's answer is malformed: too many informational answers come before it"},
      {std::string(100000, '\n') + ok,
       "The label server's answer is malformed: too many empty lines come before its status line"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    LoopbackServer server([&](int, const std::string&) {
      return LoopbackServer::Answer{rows[i].first, true};
    });
    HttpClient client;
    std::string outcome;
    try {
      outcome = client.Get(server.Address("/x"), kLimit);
    } catch (const HttpError& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, rows[i].second) << "row " << i;
  }
}

// Ten 103 answers of twenty cookies each give 200 distinct cookies, c0 to c199, all with Path=/.
// The next request's Cookie header holds only 50 of them; every value is made of v's, so each
// cookie adds exactly one '=' to the count.
TEST(HttpClientTest, CookiesFromInformationalAnswersCountToo) {
  std::string first;
  for (int answer = 0; answer < 10; ++answer) {
    first += "HTTP/1.1 103 Early Hints\r\n";
    for (int i = 0; i < 20; ++i) {
      first += "Set-Cookie: c" + std::to_string(answer * 20 + i) + "=" + std::string(100, 'v') +
               "; Path=/\r\n";
    }
    first += "\r\n";
  }
  first += "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  LoopbackServer server([&](int index, const std::string&) {
    return LoopbackServer::Answer{index == 0 ? first
                                             : "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"};
  });
  HttpClient client;
  client.Get(server.Address("/a"), kLimit);
  client.Get(server.Address("/b"), kLimit);
  ASSERT_EQ(server.Requests().size(), 2u);
  const std::string request = server.Requests()[1];
  const std::size_t start = request.find("\r\nCookie: ");
  ASSERT_NE(start, std::string::npos);
  // From the CRLF before "Cookie: " up to the CRLF that ends that header line.
  const std::string cookie = request.substr(start, request.find("\r\n", start + 2) - start);
  EXPECT_EQ(std::count(cookie.begin(), cookie.end(), '='), 50) << "fifty cookies a host";
}

// Each row gives an answer, a limit and the expected message; the limit's name, "The label
// template", begins the size message.
TEST(HttpClientTest, BodiesPastTheirLimitFailWithTheirName) {
  const std::string big(5000, 'x');
  // Rows: a declared length of 11 over a limit of 10; one chunk of 1388 hex, 5000 bytes, the size
  // of big; a body with no length; a declared 1048577 bytes, one past 1 MiB, which fails with no
  // body sent and names the limit as "1 MiB"; and a 404, whose status wins over the size.
  const std::tuple<std::string, std::uint64_t, std::string> rows[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n" + big, 10,
       "The label template is larger than 10 bytes"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1388\r\n" + big, 10,
       "The label template is larger than 10 bytes"},
      {"HTTP/1.1 200 OK\r\n\r\n" + big, 10, "The label template is larger than 10 bytes"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n", 1024 * 1024,
       "The label template is larger than 1 MiB"},
      {"HTTP/1.1 404 Not Found\r\n\r\n" + big, 10, "HTTP/1.1 404 Not Found"},
  };
  for (const auto& [bytes, limit, message] : rows) {
    LoopbackServer server([&](int, const std::string&) { return LoopbackServer::Answer{bytes}; });
    HttpClient client;
    std::string delivered;
    EXPECT_EQ(Failure([&] {
                client.Get(server.Address("/t.fr3"),
                           [&](std::string_view b) { delivered.append(b); },
                           {limit, "The label template"});
              }),
              message);
    // However the body fails, the sink never receives more than the limit.
    EXPECT_LE(delivered.size(), limit) << message;
  }
}

TEST(HttpClientTest, ADeadlineBoundsTheWholeRequest) {
  // About four seconds of bytes, one at a time: each arrives well within the read time-out.
  LoopbackServer server([](int, const std::string&) {
    // The 40 header bytes and 160 body bytes make 200 sends 20 ms apart, 4 s in all, twenty times
    // the deadline set below.
    return LoopbackServer::Answer{
        "HTTP/1.1 200 OK\r\nContent-Length: 160\r\n\r\n" + std::string(160, 'x'), false, false,
        20ms};
  });
  HttpClient client;
  client.RequestDeadline = 200ms;
  // The deadline bounds the whole request even while bytes keep arriving, and its message gives it
  // in ms.
  EXPECT_EQ(Failure([&] { client.Get(server.Address("/slow"), kLimit); }),
            "The label server took longer than 200 ms to answer");
}

// The status line carries an escape sequence, a NUL and a 0xFF byte; the explicit length of 27
// keeps the NUL and what follows it in the string.
TEST(HttpClientTest, AStatusLineBecomesAShowableMessage) {
  const std::string hostile =
      std::string("HTTP/1.1 404 \x1B[2JNot\0Found\xFF", 27) + std::string(300, 'x');
  LoopbackServer server([&](int, const std::string&) {
    return LoopbackServer::Answer{hostile + "\r\nContent-Length: 0\r\n\r\n"};
  });
  HttpClient client;
  // Control bytes come back as \xHH text, the 0xFF byte is replaced, and the line is cut after 200
  // of its bytes (its 27 leading bytes plus 173 x's) with an ellipsis added.
  EXPECT_EQ(
      Failure([&] { client.Get(server.Address("/x"), kLimit); }),
      "HTTP/1.1 404 \\x1B[2JNot\\x00Found\xEF\xBF\xBD" + std::string(173, 'x') + "\xE2\x80\xA6");
}

TEST(HttpClientTest, RefusedConnection) {
  // A port that was just free: nothing listens there.
  int port;
  rtl::UniqueFd(BindLoopback(port)).reset();  // bound to take a free port, then closed
  HttpClient client;
  // Nothing listens on that port, so the connect is refused and the error comes back in the
  // socket-error form.
  EXPECT_EQ(Failure([&] { client.Get("http://127.0.0.1:" + std::to_string(port) + "/x", kLimit); }),
            "Socket Error # 111\r\nConnection refused.");
}

TEST(HostLookupTest, ALookupThatHangsIsGivenUpAtItsTimeout) {
  // Name servers that never answer: the look-up ends only when the test lets it.
  std::promise<void> release;
  // A shared_future copied into the lambda, so the look-up thread holds its own reference to the
  // shared state and can still wait on it after LookUp has given up.
  const std::shared_future<void> released = release.get_future().share();
  const LookupFunction hanging = [released](const char* host, const char* service,
                                            const addrinfo* hints, addrinfo** found) {
    released.wait();
    return getaddrinfo(host, service, hints, found);
  };
  EXPECT_EQ(Failure([&] { LookUp("127.0.0.1", 80, 50ms, hanging); }),
            "Socket Error # 11002\r\nThe host name lookup took longer than 50 ms.");
  release.set_value();  // the helper thread finishes on its own
}

TEST(HostLookupTest, AnswersAndFailuresOfTheLookup) {
  // Numeric addresses resolve to exactly one address each, with the port stored in network byte
  // order.
  const std::vector<SocketAddress> found = LookUp("127.0.0.1", 8080, 10s);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].family(), AF_INET);
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(found[0].address);
  EXPECT_EQ(v4.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(v4.sin_port, htons(8080));

  const std::vector<SocketAddress> v6 = LookUp("::1", 8081, 10s);
  ASSERT_EQ(v6.size(), 1u);
  ASSERT_EQ(v6[0].family(), AF_INET6);
  const auto& loopback6 = reinterpret_cast<const sockaddr_in6&>(v6[0].address);
  EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&loopback6.sin6_addr));
  EXPECT_EQ(loopback6.sin6_port, htons(8081));

  const std::tuple<int, const char*> rows[] = {
      {EAI_NONAME, "Socket Error # 11001\r\nHost not found."},
      {EAI_AGAIN, "Socket Error # 11002\r\nNon-authoritative host not found."},
  };
  // Each error code comes from a look-up function that does nothing else, so the message depends
  // only on the code.
  for (const auto& [eai, message] : rows) {
    const LookupFunction failing = [eai](const char*, const char*, const addrinfo*, addrinfo**) {
      return eai;
    };
    EXPECT_EQ(Failure([&] { LookUp("srv", 81, 10s, failing); }), message);
  }
}

TEST(HostLookupTest, EachAddressIsTriedInTurn) {
  // A name that resolves to IPv6 first, where nothing listens, then to IPv4, where the server is.
  LoopbackServer server([](int, const std::string&) { return LoopbackServer::Answer{""}; });
  int dead = 0;
  rtl::UniqueFd closed(BindLoopback(dead));
  closed.reset();  // a port nothing listens on, on either address
  const LookupFunction both = [](const char*, const char* service, const addrinfo* hints,
                                 addrinfo** found) {
    addrinfo numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    addrinfo* v6 = nullptr;
    addrinfo* v4 = nullptr;
    if (const int rc = getaddrinfo("::1", service, &numeric, &v6); rc != 0) return rc;
    if (const int rc = getaddrinfo("127.0.0.1", service, &numeric, &v4); rc != 0) return rc;
    v6->ai_next = v4;
    *found = v6;
    return 0;
  };
  // The server listens only on IPv4 loopback, so the ::1 attempt fails and the connect succeeds on
  // the second address.
  EXPECT_NO_THROW(Socket::Connect("labels.clinic", static_cast<std::uint16_t>(server.Port()), 10s,
                                  10s, 10s, both));
  // With both addresses refused, the refusal is the error reported.
  EXPECT_EQ(Failure([&] {
              Socket::Connect("labels.clinic", static_cast<std::uint16_t>(dead), 10s, 10s, 10s,
                              both);
            }),
            "Socket Error # 111\r\nConnection refused.");
}

}  // namespace
}  // namespace quenlap::http
