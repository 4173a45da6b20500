// File Source (URL) against a small HTTP server on the loopback interface.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/dshow/asyncreader.h"
#include "platform/dshow/runtime.h"

namespace {

// Serves one resource, honouring "Range: bytes=N-" so that readers can seek.
class TinyHttpServer {
 public:
  // The zeroed address has port 0, so the kernel picks a free loopback port; getsockname then
  // reads back the chosen port for Port().
  explicit TinyHttpServer(std::string body) : m_body(std::move(body)) {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    listen(m_listen, 8);
    m_thread = std::thread([this] { Serve(); });
  }
  ~TinyHttpServer() {
    // Serve checks m_stop at least every 50 ms while idle, so join returns soon; the listening
    // socket is closed only after the thread is gone.
    m_stop = true;
    m_thread.join();
    close(m_listen);
  }
  int Port() const { return m_port; }

 private:
  void Serve() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      // The short timeout keeps the loop checking m_stop instead of blocking in accept.
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(m_listen, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[1024];
      // Reads until the blank line that ends the headers, giving up after 2 seconds of silence or
      // at end of input; any request body is ignored.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 2000) <= 0) break;
        ssize_t n = read(c, buf, sizeof(buf));
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      size_t from = 0;
      size_t range = request.find("Range: bytes=");
      // 13 is the length of "Range: bytes=", so stoul parses N and stops at '-'; bytes=30000-
      // gives from = 30000.
      if (range != std::string::npos) from = std::stoul(request.substr(range + 13));
      // A start past the end is clamped, giving an empty body.
      if (from > m_body.size()) from = m_body.size();
      std::string head = from ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
      // For from = 30000 on 50000 bytes this gives Content-Length 20000 and Content-Range bytes
      // 30000-49999/50000.
      head += "Content-Length: " + std::to_string(m_body.size() - from) + "\r\n";
      if (from)
        head += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(m_body.size() - 1) + "/" +
                std::to_string(m_body.size()) + "\r\n";
      head += "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n";
      std::string out = head + m_body.substr(from);
      for (size_t sent = 0; sent < out.size();) {
        // send may write less than asked, so the loop resumes at sent; MSG_NOSIGNAL turns a
        // vanished peer into an error instead of SIGPIPE.
        ssize_t n = send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(c);
    }
  }
  std::string m_body;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST(UrlReader, ReadsAnHttpResourceAtAnyPosition) {
  RegisterStreamingRuntime();
  std::string body(50000, '\0');
  // The pattern repeats every 256 bytes, so a read from a wrong offset shows up unless the offsets
  // differ by a multiple of 256; the chosen positions do not.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 13 + 1);
  TinyHttpServer server(body);

  CComPtr<IBaseFilter> filter;
  ASSERT_EQ(CoCreateInstance(CLSID_URLReader, &filter.p), S_OK);
  CComQIPtr<IFileSourceFilter> source(filter.p);
  std::wstring url = L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/clip.bin";
  ASSERT_EQ(source->Load(url.c_str(), nullptr), S_OK);
  CComPtr<IPin> pin;
  ASSERT_EQ(filter->FindPin(L"Output", &pin), S_OK);
  CComQIPtr<IAsyncReader> reader(pin.p);
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(reader->Length(&total, &available), S_OK);
  EXPECT_EQ(total, 50000);
  BYTE buf[100];
  // Reading backwards after forwards requires the reader to reposition through Range requests.
  for (LONGLONG pos : {LONGLONG(40000), LONGLONG(0), LONGLONG(25000)}) {
    ASSERT_EQ(reader->SyncRead(pos, 100, buf), S_OK) << pos;
    EXPECT_EQ(0, std::memcmp(buf, body.data() + pos, 100)) << pos;
  }
  // Only 50 bytes exist from 49950; the short read still fills them and reports S_FALSE.
  EXPECT_EQ(reader->SyncRead(49950, 100, buf), S_FALSE);
  EXPECT_EQ(0, std::memcmp(buf, body.data() + 49950, 50));
}

TEST(UrlReader, UnreachableServerFailsToLoad) {
  RegisterStreamingRuntime();
  // A port nobody listens on (the server is gone once its object is).
  int port = 0;
  { port = TinyHttpServer("x").Port(); }
  CComPtr<IFileSourceFilter> source;
  ASSERT_EQ(CoCreateInstance(CLSID_URLReader, &source.p), S_OK);
  std::wstring url = L"http://127.0.0.1:" + std::to_wstring(port) + L"/none";
  // Only failure is checked, not a particular HRESULT.
  EXPECT_TRUE(FAILED(source->Load(url.c_str(), nullptr)));
}

}  // namespace
