#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_server.h"
#include "support/update_signing.h"

// The marketplace as the client meets it, inside the test process (and the demo program): one plain
// and one TLS server on 127.0.0.1, reached through the "connect-to" setting so every address keeps
// its real host name. Requests are told apart by their Host header, that is by host role.
//
// It serves the fixture pages listed in fixtures/routes.txt, checks the signature of every open-API
// call and answers it by method, and plays the login: captcha cookie, password login, authorisation
// code through the web session, token exchange, session-bound pages. Its state can be changed while
// it runs (a new route, a fixture text replaced, sessions expired), which the demo uses.
//
// It also plays the program maker's update service: GET on a path + ".sig" that has no route of its
// own answers the signature (base64, Ed25519) of what GET on the path answers, by a key made for
// this object; start() sets "update-public-key" to its public key.
//
// Role names, as in routes.txt: openapi, login, usercentre, mobile, credit, shop, home, task,
// avatar, wallet, mainsite; and client, the host of the client's redirect address (added here).

// The decoded form fields of an open-API call, in body order.
using FormFields = HeaderLines;

struct FakeAccount {
  std::string userName = "demo_seller";
  std::string password = "demo&2016";  // an "&" proves the form carries it whole
  std::string captcha = "8k3m";        // compared without regard to case
  std::string userId = "13467890";
  std::string openId = "5f1c0e7a9b3d4c2e8a6f";
};

struct FakeClient {
  std::string clientId = "2016090114a785000321";
  std::string appSecret = "9F3A6C1E5B7D2048A1C3E5F7092B4D6E";
  std::string redirectUri = "http://deskwick.example.com/oauth/callback";
};

class FakeMarketplace {
 public:
  using Handler = FakeServer::Handler;
  // Answers one open-API method once its signature and token were accepted; returns the JSON text.
  using RouterHandler = std::function<std::string(const FormFields& fields)>;

  // `hostsByRole`: the host name of each role, as the client's settings give them.
  explicit FakeMarketplace(std::map<std::string, std::string> hostsByRole);
  ~FakeMarketplace();
  FakeMarketplace(const FakeMarketplace&) = delete;
  FakeMarketplace& operator=(const FakeMarketplace&) = delete;

  // Starts both servers, on these ports or on free ones (0), and sets the overrides the client
  // needs: "connect-to", "ca-file", "client-id", "app-secret", "redirect-uri". False when a server
  // could not start. Started again after stop(), it keeps its routes and logins.
  bool start(int plainPort = 0, int tlsPort = 0);
  void stop();
  // Serves TLS with this certificate instead of one made for the hosts at start.
  void useCertificate(TestCertificate certificate);
  // The certificate served (after start), or null.
  const TestCertificate* certificate() const;

  const FakeAccount& account() const { return account_; }
  const FakeClient& client() const { return client_; }
  const UpdateSigningKey& updateKey() const { return updateKey_; }
  std::string host(std::string_view role) const;
  int plainPort() const;
  int tlsPort() const;
  std::string caFile() const;

  // A route of one role; it replaces a fixture or built-in route of the same method and path.
  void route(std::string_view role, std::string method, std::string path, Handler handler);
  // Serves `text` (UTF-8) for GET on a role's path, as a fixture file would be.
  void setPage(std::string_view role, std::string path, std::string text,
               std::string contentType = "text/html; charset=utf-8");
  // Answers an open-API method.
  void routerMethod(std::string method, RouterHandler handler);
  void routerMethodText(std::string method, std::string jsonText);

  // Every request both servers received, the plain server's first.
  std::vector<RecordedRequest> requests() const;
  // Those that went to a role's host and, when given, to that path.
  std::vector<RecordedRequest> requestsTo(std::string_view role, std::string_view path = {}) const;
  void clearRequests();
  // Bytes of raw answers (FakeResponse::raw) both servers got out so far.
  size_t rawBytesSent() const;

  // The cookie that marks a logged-in web session, as a client would send it ("zbj_auth=...").
  std::string sessionCookie() const;
  // Whether a request carries a live web session / a live access token.
  bool hasSession(const RecordedRequest& request) const;
  bool isAccessTokenValid(std::string_view token) const;
  // Forgets every web session, or every access token: what the marketplace does when they expire.
  void expireSessions();
  void revokeAccessTokens();
  // Adds a web session or an access token, as if a login had happened before this run.
  std::string grantSession();
  std::string grantAccessToken();
  // The live web sessions and access tokens as text ("session <id>" and "token <id>" lines), and
  // taking them back from it: the demo keeps its logins over a restart this way.
  std::string loginsText() const;
  void restoreLogins(std::string_view text);
  // Called (on the thread that made it) after every change of the live sessions or tokens.
  void onLoginsChanged(std::function<void()> observer);

  // The signature an open-API call must carry, computed here on its own.
  static std::string expectedSignature(const FormFields& fields, std::string_view appSecret);
  static std::string sha1UpperHex(std::string_view bytes);

 private:
  struct Impl;
  FakeAccount account_;
  FakeClient client_;
  UpdateSigningKey updateKey_;
  std::unique_ptr<Impl> impl_;
};

// A fixture file's text (path relative to tests/support/fixtures); empty when it is missing.
std::string loadFixture(std::string_view relativePath);
// The fixture folder.
std::string fixtureFolder();
