/*
 * Fakes a marketplace for tests over one plain and one TLS FakeServer. Every request goes through
 * Impl::dispatch, which picks a handler by the role behind its Host header, its method and its
 * path. Routes come from fixture files, then routes.txt, then built-in login, captcha, OAuth and
 * signed open-API handlers, and tests add or replace them at run time. Captcha ids, web sessions,
 * access tokens and auth codes live in Impl under one mutex. Granting or clearing sessions and
 * tokens calls the onLoginsChanged observer. start must run first: it fixes the certificate and
 * ports and writes the settings that point a client here.
 */
#include "support/fake_marketplace.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <fstream>
#include <random>
#include <sstream>

#include "support/captcha_picture.h"
#include "util/settings.h"

namespace {

constexpr std::string_view kCaptchaCookie = "zbj_vcode_sid";
constexpr std::string_view kSessionCookie = "zbj_auth";

// Compares byte by byte without case. Texts of different length never match, so a captcha check
// ignores letter case but not extra characters.
bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Returns the first field of that name, or an empty string. A missing field and an empty one look
// the same to every check that uses it.
std::string field(const FormFields& fields, std::string_view name) {
  for (const auto& [n, v] : fields) {
    if (n == name) return v;
  }
  return {};
}

// The value of one cookie of a request's Cookie header.
std::string cookieValue(const RecordedRequest& request, std::string_view name) {
  // Splits at ';', skips leading spaces and compares the name before the first '='. For "a=1;
  // s=xyz" and the name s it returns "xyz". A missing header or cookie gives an empty string.
  const std::string header = request.header("Cookie");
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string_view item = std::string_view(header).substr(start, end - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const size_t eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == name) return std::string(item.substr(eq + 1));
    start = end + 1;
  }
  return {};
}

// One engine shared by all server threads, seeded once from random_device. The mutex keeps
// concurrent calls from racing on it.
std::string randomHex(size_t length) {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::lock_guard<std::mutex> lock(mutex);
  std::string text;
  for (size_t i = 0; i < length; ++i) text += kHex[engine() % 16];
  return text;
}

// Cuts a ":port" suffix and lowercases, so "Host.Example:8443" and "host.example" find the same
// role. A host containing ']' (a bracketed IPv6 address) is only lowercased, since its colons are
// not a port separator.
std::string hostWithoutPort(std::string host) {
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']') == std::string::npos) host.resize(colon);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return host;
}

// Decided by file extension alone. Anything unlisted, including a path with no extension, is
// served as UTF-8 HTML.
std::string contentTypeOf(std::string_view file) {
  if (file.ends_with(".json") || file.ends_with(".js")) return "application/json; charset=utf-8";
  if (file.ends_with(".png")) return "image/png";
  if (file.ends_with(".jpg") || file.ends_with(".jpeg")) return "image/jpeg";
  return "text/html; charset=utf-8";
}

// "http://host[:port]/..." -> "host[:port]".
std::string hostOfAddress(std::string_view url) {
  // Without "://" there is no host to take, and the result is empty.
  const size_t start = url.find("://");
  if (start == std::string_view::npos) return {};
  const std::string_view rest = url.substr(start + 3);
  // The host runs to the first '/', '?' or '#', or to the end of the text.
  return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

// Covers the characters that matter in HTML text and in quoted attribute values. authorizePage
// puts the escaped values inside value="...".
std::string htmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Only '"' and '\\' get a backslash. Every other character, control characters included, is copied
// as it is.
std::string jsonEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// The folder comes from a macro the build supplies. loadFixture and the route loaders resolve
// every fixture path against it.
std::string fixtureFolder() {
  return DESKWICK_FIXTURES_DIR;
}

// A file that cannot be opened reads as an empty string, so a missing fixture yields an empty page
// rather than an error.
std::string loadFixture(std::string_view relativePath) {
  std::ifstream in(std::filesystem::path(fixtureFolder()) / std::string(relativePath), std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each digest byte becomes two uppercase hex digits, high nibble first: 0x3A gives "3A". A SHA-1
// therefore yields 40 characters.
std::string FakeMarketplace::sha1UpperHex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

// Open-API signing: every field except "sign" is sorted by name, stably, so repeated names keep
// their order. Each is appended as name then value, between two copies of the app secret, and the
// result is hashed with SHA-1 into uppercase hex. Fields b=2, a=1 with secret S hash the text
// "Sa1b2S".
std::string FakeMarketplace::expectedSignature(const FormFields& fields, std::string_view appSecret) {
  std::vector<std::pair<std::string, std::string>> sorted;
  for (const auto& f : fields) {
    if (f.first != "sign") sorted.push_back(f);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text(appSecret);
  for (const auto& [name, value] : sorted) text += name + value;
  text += appSecret;
  return sha1UpperHex(text);
}

// The server fallbacks hold a raw pointer to this Impl. The owner's destructor runs stop() before
// impl_ itself is destroyed.
struct FakeMarketplace::Impl {
  struct Key {
    std::string role;
    std::string method;
    std::string path;
    // Orders by role, then method, then path, so a route lookup needs the exact triple.
    bool operator<(const Key& o) const {
      return std::tie(role, method, path) < std::tie(o.role, o.method, o.path);
    }
  };

  FakeMarketplace& owner;
  std::map<std::string, std::string> hostsByRole;  // role -> host
  // Keys are lowercased hosts without port, as roleOf looks them up. If two roles share a host,
  // the role later in hostsByRole's key order wins.
  std::map<std::string, std::string> rolesByHost;  // host -> role
  std::unique_ptr<TestCertificate> certificate;
  std::unique_ptr<FakeServer> plain;
  std::unique_ptr<FakeServer> tls;

  // Guards the routes, router methods, captcha ids, sessions, tokens, auth codes and the observer.
  mutable std::mutex mutex;
  std::map<Key, Handler> routes;
  std::map<std::string, RouterHandler> routerMethods;
  std::set<std::string> captchaSids;
  std::set<std::string> sessions;
  std::set<std::string> accessTokens;
  std::map<std::string, std::string> authCodes;  // code -> openid
  // Set by useCertificate. When present, start copies it instead of generating or reusing a cached
  // certificate.
  std::optional<TestCertificate> givenCertificate;
  std::function<void()> loginsChanged;

  // The observer is copied under the lock and called outside it, so it can call loginsText, which
  // takes the same mutex, without deadlocking.
  void tellLoginsChanged() {
    std::function<void()> observer;
    {
      std::lock_guard<std::mutex> lock(mutex);
      observer = loginsChanged;
    }
    if (observer) observer();
  }

  Impl(FakeMarketplace& o, std::map<std::string, std::string> hosts)
      : owner(o), hostsByRole(std::move(hosts)) {
    // The client's own site, where the authorisation page sends the browser with the code.
    hostsByRole.emplace("client", hostOfAddress(owner.client_.redirectUri));
    // Built after the client role is added, so requests to the redirect host also resolve to a
    // role.
    for (const auto& [role, host] : hostsByRole) rolesByHost[hostWithoutPort(host)] = role;
  }

  // Host names written into fixtures as {{host:role}}.
  std::string expand(std::string text) const {
    // Every mark of each known role is replaced. The search resumes after the inserted host, so a
    // host's own text is never rescanned. Marks naming an unknown role stay as they are.
    for (const auto& [role, host] : hostsByRole) {
      const std::string mark = "{{host:" + role + "}}";
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + host.size()))
        text.replace(at, mark.size(), host);
    }
    return text;
  }

  FakeResponse dispatch(const RecordedRequest& request) {
    const std::string role = roleOf(request);
    // The session check runs before any lookup, so a logged-out request to a protected role gets
    // loggedOut even for a path with no route.
    if (needsSession(role, request.path) && !owner.hasSession(request)) return loggedOut(request);
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Lookup order is the exact method, then the GET route for a HEAD, then a "*" route that
      // takes any method.
      auto it = routes.find({role, request.method, request.path});
      if (it == routes.end() && request.method == "HEAD") it = routes.find({role, "GET", request.path});
      if (it == routes.end()) it = routes.find({role, "*", request.path});
      // The handler is copied out so it runs without the lock, because several built-in handlers
      // take the mutex themselves.
      if (it != routes.end()) handler = it->second;
    }
    if (!handler && request.method == "GET" && request.path.ends_with(".sig")) return signatureOf(request);
    if (!handler) return notFound();
    return handler(request);
  }

  // The user centre is the logged-in part of the marketplace, and so is the mobile site's shop
  // search: without a live web session their pages send the browser to the login page, and their
  // data answers (JSON, JSONP) say 请先登录.
  static bool needsSession(const std::string& role, const std::string& path) {
    return role == "usercentre" || (role == "mobile" && path == "/shop/asyShopList");
  }

  FakeResponse loggedOut(const RecordedRequest& request) const {
    const std::string& path = request.path;
    // Data paths answer with a JSON refusal. When the query has jsonpcallback=cb, it is wrapped as
    // "cb({...})". Every other protected path redirects to the login page, with the user centre as
    // fromurl.
    if (path.starts_with("/pay/") || path.starts_with("/zbjdata/") || path.starts_with("/duty/") ||
        path == "/shop/asyShopList") {
      const std::string json = "{\"state\":0,\"msg\":\"\\u8bf7\\u5148\\u767b\\u5f55\",\"data\":null}";
      const std::string callback = field(parseFormText(request.query), "jsonpcallback");
      if (callback.empty()) return FakeResponse::text(json, "application/json; charset=utf-8");
      return FakeResponse::text(callback + "(" + json + ")", "application/javascript; charset=utf-8");
    }
    return FakeResponse::redirect("https://" + hostsByRole.at("login") + "/login?fromurl=http%3A%2F%2F" +
                                  hostsByRole.at("usercentre") + "%2F");
  }

  static FakeResponse notFound() {
    FakeResponse missing = FakeResponse::text(u8"<html><body>404 页面不存在</body></html>");
    missing.status = 404;
    return missing;
  }

  // The signature of what the same address without ".sig" answers, as the maker publishes it.
  FakeResponse signatureOf(const RecordedRequest& request) {
    RecordedRequest signedOne = request;
    // Dropping the four characters of ".sig" and dispatching again signs exactly what the same GET
    // would answer, session check included. Any non-200 answer becomes a 404.
    signedOne.path.resize(signedOne.path.size() - 4);
    const FakeResponse answer = dispatch(signedOne);
    if (answer.status != 200) return notFound();
    // Signed with the update key, whose public half start writes as update-public-key.
    return FakeResponse::text(owner.updateKey_.signBase64(answer.body) + "\n", "text/plain");
  }

  std::string roleOf(const RecordedRequest& request) const {
    // A missing or unknown Host gives an empty role, which no route loaded from fixtures or built
    // in uses.
    auto it = rolesByHost.find(hostWithoutPort(request.header("Host")));
    return it == rolesByHost.end() ? std::string() : it->second;
  }

  // A route for the same role, method and path replaces the earlier one. That is how routes.txt,
  // the built-in routes and tests override what came before.
  void addRoute(std::string role, std::string method, std::string path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex);
    routes[{std::move(role), std::move(method), std::move(path)}] = std::move(handler);
  }

  // Every file under fixtures/<role>/ answers GET on its own path below the role's host; routes.txt
  // then adds what a file name cannot say (paths without an extension, open-API methods).
  void loadFixtureFiles() {
    namespace fs = std::filesystem;
    const fs::path root(fixtureFolder());
    std::error_code ec;
    // An error ends the walk quietly, keeping the routes added so far.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      const fs::path relative = it->path().lexically_relative(root);
      auto part = relative.begin();
      // The first path component must name a known role. Files in other top-level folders, and
      // files directly under the root such as routes.txt, are skipped.
      if (part == relative.end() || !hostsByRole.count(part->string())) continue;
      const std::string role = part->string();
      std::string path;
      // The rest of the components form the URL path: login/a/b.html serves GET /a/b.html on the
      // login host.
      for (++part; part != relative.end(); ++part) {
        path += '/';
        path += part->string();
      }
      const std::string file = relative.generic_string();
      const std::string contentType = contentTypeOf(file);
      // The text is read and expanded once, at load time; editing the file later does not change
      // the answer.
      const std::string text = expand(loadFixture(file));
      addRoute(role, "GET", path, [text, contentType](const RecordedRequest&) {
        return FakeResponse::text(text, contentType);
      });
    }
  }

  void loadManifest() {
    // Files load first, so a routes.txt line for the same role, method and path replaces the
    // file's route.
    loadFixtureFiles();
    std::istringstream lines(loadFixture("routes.txt"));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string role, method, path, file, contentType;
      // Lines with fewer than four words are skipped. Anything after the fourth word is the
      // content type; otherwise the file's extension decides it.
      if (!(words >> role >> method >> path >> file)) continue;
      std::getline(words >> std::ws, contentType);
      if (contentType.empty()) contentType = contentTypeOf(file);
      // For ROUTER lines, the path column is the open-API method name, and the answer is the
      // file's text whatever the form holds.
      if (method == "ROUTER") {
        const std::string text = expand(loadFixture(file));
        std::lock_guard<std::mutex> lock(mutex);
        routerMethods[path] = [text](const FormFields&) { return text; };
        continue;
      }
      const std::string text = expand(loadFixture(file));
      addRoute(role, method, path, [text, contentType](const RecordedRequest&) {
        return FakeResponse::text(text, contentType);
      });
    }
  }

  void addBuiltInRoutes();

  // The authorisation page for these client parameters, with a message above the form.
  std::string authorizePage(const FormFields& parameters, std::string_view message) const {
    std::string hidden;
    // The four OAuth parameters go into escaped hidden inputs, so the form's POST carries the same
    // client_id, state, response_type and redirect_uri.
    for (const char* name : {"client_id", "state", "response_type", "redirect_uri"}) {
      hidden += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" +
                htmlEscape(field(parameters, name)) + "\">\n";
    }
    std::string page = expand(loadFixture("openapi/authorize.html"));
    const std::pair<std::string_view, std::string> marks[] = {
        {"{{oauth-fields}}", hidden},
        {"{{oauth-message}}", htmlEscape(message)},
        {"{{account-user}}", htmlEscape(owner.account_.userName)},
        {"{{account-password}}", htmlEscape(owner.account_.password)},
    };
    // Only the first occurrence of each mark is replaced. A mark missing from the page leaves it
    // unchanged.
    for (const auto& [mark, text] : marks) {
      const size_t at = page.find(mark);
      if (at != std::string::npos) page.replace(at, mark.size(), text);
    }
    return page;
  }
};

void FakeMarketplace::Impl::addBuiltInRoutes() {
  // Captcha: a picture showing the code and the cookie that ties the next login to it.
  addRoute("login", "GET", "/login/verify", [this](const RecordedRequest&) {
    // Each load issues a new sid. Every issued sid stays usable until a login with it succeeds, so
    // several captcha loads in a row all work.
    const std::string sid = randomHex(16);
    {
      std::lock_guard<std::mutex> lock(mutex);
      captchaSids.insert(sid);
    }
    return FakeResponse::text(captchaPicture(owner.account_.captcha), "image/png")
        .header("Set-Cookie", std::string(kCaptchaCookie) + "=" + sid + "; path=/; domain=.zbj.com");
  });

  addRoute("login", "POST", "/login/dologin/", [this](const RecordedRequest& request) {
    const FormFields form = parseFormText(request.body);
    const std::string sid = cookieValue(request, kCaptchaCookie);
    bool captchaIssued;
    {
      std::lock_guard<std::mutex> lock(mutex);
      captchaIssued = captchaSids.count(sid) > 0;
    }
    const FakeAccount& account = owner.account_;
    // The captcha is checked before the account, so a wrong captcha with a wrong password still
    // gets the bad-captcha page. The sid must come from /login/verify, and the typed code is
    // compared without case.
    if (!captchaIssued || !sameText(field(form, "catcha"), account.captcha)) {
      return FakeResponse::text(expand(loadFixture("login/dologin_bad_captcha.html")));
    }
    if (field(form, "username") != account.userName || field(form, "password") != account.password) {
      return FakeResponse::text(expand(loadFixture("login/dologin_bad_password.html")));
    }
    const std::string token = owner.grantSession();
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The sid is spent only on success, so a wrong password can be retried with the same
      // captcha.
      captchaSids.erase(sid);
    }
    // Sets the new session and the user id, and overwrites the captcha cookie with "deleted".
    return FakeResponse::text(expand(loadFixture("login/dologin_success.html")))
        .header("Set-Cookie", std::string(kSessionCookie) + "=" + token + "; path=/; domain=.zbj.com; HttpOnly")
        .header("Set-Cookie", "userid=" + account.userId + "; path=/; domain=.zbj.com")
        .header("Set-Cookie", std::string(kCaptchaCookie) + "=deleted; path=/; domain=.zbj.com");
  });

  // The authorisation page of the quick login: the client's parameters ride along in the form,
  // with the account's name and password (the demo account's, filled in).
  addRoute("openapi", "GET", "/oauth2/authorize", [this](const RecordedRequest& request) {
    return FakeResponse::text(authorizePage(parseFormText(request.query), ""));
  });

  // Authorisation through a logged-in web session, or through the page's form with the account's
  // name and password: a redirect to the client with a code.
  addRoute("openapi", "POST", "/oauth2/authorize", [this](const RecordedRequest& request) {
    const FormFields form = parseFormText(request.body);
    const FakeClient& client = owner.client_;
    // Typing either field means form login: both must match, or the page returns with an error
    // message. With nothing typed, a live web session is needed instead; without one the browser
    // is sent to the login page.
    const bool typed = !field(form, "username").empty() || !field(form, "password").empty();
    const bool accountOk = typed && field(form, "username") == owner.account_.userName &&
                           field(form, "password") == owner.account_.password;
    if (typed && !accountOk) {
      return FakeResponse::text(authorizePage(form, u8"用户名或密码错误，请重新输入"));
    }
    if (!accountOk && !owner.hasSession(request)) {
      return FakeResponse::redirect("https://" + hostsByRole["login"] + "/login?fromurl=" +
                                    hostsByRole["openapi"] + "%2Foauth2%2Fauthorize");
    }
    // The client's parameters are checked only once the user is known, so a bad login never
    // reveals whether they were right.
    if (field(form, "client_id") != client.clientId || field(form, "redirect_uri") != client.redirectUri ||
        field(form, "response_type") != "code") {
      return FakeResponse::text(u8"{\"error\":\"invalid_request\",\"error_description\":\"参数错误\"}",
                                "application/json; charset=utf-8");
    }
    // The code maps to the account's openid until one exchange at /oauth2/accesstoken consumes it.
    const std::string code = randomHex(12);
    {
      std::lock_guard<std::mutex> lock(mutex);
      authCodes[code] = owner.account_.openId;
    }
    return FakeResponse::redirect(client.redirectUri + "?state=" + field(form, "state") + "&code=" + code);
  });

  addRoute("openapi", "POST", "/oauth2/accesstoken", [this](const RecordedRequest& request) {
    const FormFields form = parseFormText(request.body);
    const FakeClient& client = owner.client_;
    const std::string code = field(form, "code");
    // client_secret is not the app secret itself. It is the uppercase SHA-1 of the secret, then
    // client_id, code, grant_type and redirect_uri, each as name plus value in that order, then
    // the secret again.
    const std::string signedText = client.appSecret + "client_id" + field(form, "client_id") + "code" +
                                   code + "grant_type" + field(form, "grant_type") + "redirect_uri" +
                                   field(form, "redirect_uri") + client.appSecret;
    std::string openId;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The code is erased before the other checks run, so a request with a known code but a wrong
      // field still uses it up.
      auto it = authCodes.find(code);
      if (it != authCodes.end()) {
        openId = it->second;
        authCodes.erase(it);  // a code is good for one exchange
      }
    }
    const bool ok = !openId.empty() && field(form, "client_id") == client.clientId &&
                    field(form, "grant_type") == "authorization_code" &&
                    field(form, "redirect_uri") == client.redirectUri &&
                    field(form, "client_secret") == sha1UpperHex(signedText);
    if (!ok) {
      return FakeResponse::text(u8"{\"error\":\"invalid_grant\",\"error_description\":\"授权码无效或已过期\"}",
                                "application/json; charset=utf-8");
    }
    const std::string token = owner.grantAccessToken();
    // The refresh token is made up on the spot and never stored. Only the access token is kept,
    // and the router checks it.
    return FakeResponse::text("{\"access_token\":\"" + token + "\",\"token_type\":\"bearer\",\"expires_in\":2592000," +
                                  "\"refresh_token\":\"r" + randomHex(31) + "\",\"openid\":\"" + openId + "\"}",
                              "application/json; charset=utf-8");
  });

  addRoute("openapi", "POST", "/router", [this](const RecordedRequest& request) {
    const FormFields form = parseFormText(request.body);
    auto error = [](std::string code, std::string message) {
      return FakeResponse::text("{\"error_response\":{\"code\":\"" + code + "\",\"msg\":\"" + jsonEscape(message) + "\"}}",
                                "application/json; charset=utf-8");
    };
    // Checks run in this order: appKey, signature, access token, method name. The first that fails
    // decides the error code.
    if (field(form, "appKey") != owner.client_.clientId) return error("29", u8"无效的appKey");
    if (field(form, "sign") != expectedSignature(form, owner.client_.appSecret)) return error("25", u8"签名无效");
    if (!owner.isAccessTokenValid(field(form, "accessToken"))) return error("27", u8"accessToken无效或已过期");
    RouterHandler handler;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = routerMethods.find(field(form, "method"));
      if (it != routerMethods.end()) handler = it->second;
    }
    if (!handler) return error("22", u8"不存在的方法名");
    // The method's handler receives the whole form and returns the JSON text that is sent back.
    return FakeResponse::text(handler(form), "application/json; charset=utf-8");
  });
}

FakeMarketplace::FakeMarketplace(std::map<std::string, std::string> hostsByRole)
    : impl_(std::make_unique<Impl>(*this, std::move(hostsByRole))) {
  // The manifest loads before the built-in routes, so a fixture for a built-in route's role,
  // method and path is replaced by the built-in handler.
  impl_->loadManifest();
  impl_->addBuiltInRoutes();
}

FakeMarketplace::~FakeMarketplace() { stop(); }

bool FakeMarketplace::start(int wantedPlainPort, int wantedTlsPort) {
  std::vector<std::string> names;
  for (const auto& [role, host] : impl_->hostsByRole) names.push_back(hostWithoutPort(host));
  // A certificate given through useCertificate wins. Otherwise generated certificates are shared
  // by every instance in the process that has the same host-name list (in role order).
  if (impl_->givenCertificate) {
    impl_->certificate = std::make_unique<TestCertificate>(*impl_->givenCertificate);
  } else {
    // Key generation is the slow part: one certificate per set of host names and process.
    static std::mutex cacheMutex;
    static std::map<std::vector<std::string>, TestCertificate> cache;
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto it = cache.find(names);
    if (it == cache.end()) it = cache.emplace(names, makeTestCertificate(names)).first;
    impl_->certificate = std::make_unique<TestCertificate>(it->second);
  }
  impl_->plain = std::make_unique<FakeServer>();
  impl_->tls = std::make_unique<FakeServer>(*impl_->certificate);
  // Both servers share one dispatch through the raw Impl pointer, which lives as long as this
  // object.
  Impl* impl = impl_.get();
  auto handler = [impl](const RecordedRequest& request) { return impl->dispatch(request); };
  impl_->plain->setFallback(handler);
  impl_->tls->setFallback(handler);
  // If either server fails to start, false returns before any setting is written.
  if (!impl_->plain->start("127.0.0.1", wantedPlainPort) || !impl_->tls->start("127.0.0.1", wantedTlsPort))
    return false;

  std::string connectTo;
  for (const auto& name : names) {
    if (!connectTo.empty()) connectTo += ";";
    connectTo += name + ":80:127.0.0.1:" + std::to_string(plainPort()) + ";" + name + ":443:127.0.0.1:" +
                 std::to_string(tlsPort());
  }
  // The client under test reads these settings to reach the fake servers and to trust their CA.
  overrideSetting("connect-to", connectTo);
  overrideSetting("ca-file", impl_->certificate->caFile);
  overrideSetting("client-id", client_.clientId);
  overrideSetting("app-secret", client_.appSecret);
  overrideSetting("redirect-uri", client_.redirectUri);
  overrideSetting("update-public-key", updateKey_.publicKeyBase64());
  return true;
}

void FakeMarketplace::stop() {
  // Does nothing for servers that start never created. The destructor also calls it.
  if (impl_->plain) impl_->plain->stop();
  if (impl_->tls) impl_->tls->stop();
}

std::string FakeMarketplace::host(std::string_view role) const {
  // The host as configured, port included if it had one. An unknown role gives an empty string.
  auto it = impl_->hostsByRole.find(std::string(role));
  return it == impl_->hostsByRole.end() ? std::string() : it->second;
}

// Both ports are 0 before start.
int FakeMarketplace::plainPort() const { return impl_->plain ? impl_->plain->port() : 0; }
int FakeMarketplace::tlsPort() const { return impl_->tls ? impl_->tls->port() : 0; }
std::string FakeMarketplace::caFile() const {
  return impl_->certificate ? impl_->certificate->caFile : std::string();
}

void FakeMarketplace::route(std::string_view role, std::string method, std::string path, Handler handler) {
  impl_->addRoute(std::string(role), std::move(method), std::move(path), std::move(handler));
}

void FakeMarketplace::setPage(std::string_view role, std::string path, std::string text,
                              std::string contentType) {
  // Host marks are expanded once. The route then replaces any GET route for that role and path,
  // which lets a page change while the servers run.
  text = impl_->expand(std::move(text));
  route(role, "GET", std::move(path), [text, contentType](const RecordedRequest&) {
    return FakeResponse::text(text, contentType);
  });
}

void FakeMarketplace::routerMethod(std::string method, RouterHandler handler) {
  // Replaces any handler of that method name, routes.txt ones included.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->routerMethods[std::move(method)] = std::move(handler);
}

void FakeMarketplace::routerMethodText(std::string method, std::string jsonText) {
  jsonText = impl_->expand(std::move(jsonText));
  routerMethod(std::move(method), [jsonText](const FormFields&) { return jsonText; });
}

std::vector<RecordedRequest> FakeMarketplace::requests() const {
  std::vector<RecordedRequest> all;
  // Plain requests come first, then TLS ones; ordering holds within each server, not across both.
  if (impl_->plain) all = impl_->plain->requests();
  if (impl_->tls) {
    auto secure = impl_->tls->requests();
    all.insert(all.end(), secure.begin(), secure.end());
  }
  return all;
}

std::vector<RecordedRequest> FakeMarketplace::requestsTo(std::string_view role, std::string_view path) const {
  std::vector<RecordedRequest> out;
  for (auto& request : requests()) {
    // An empty path matches every path of the role. The role comes from each request's Host
    // header, as in dispatch.
    if (impl_->roleOf(request) == role && (path.empty() || request.path == path)) out.push_back(request);
  }
  return out;
}

void FakeMarketplace::clearRequests() {
  if (impl_->plain) impl_->plain->clearRequests();
  if (impl_->tls) impl_->tls->clearRequests();
}

size_t FakeMarketplace::rawBytesSent() const {
  return (impl_->plain ? impl_->plain->rawBytesSent() : 0) + (impl_->tls ? impl_->tls->rawBytesSent() : 0);
}

std::string FakeMarketplace::sessionCookie() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Returns the first session in set order as "name=token", so a test can act as a logged-in
  // browser. It is empty when no session exists.
  if (impl_->sessions.empty()) return {};
  return std::string(kSessionCookie) + "=" + *impl_->sessions.begin();
}

bool FakeMarketplace::hasSession(const RecordedRequest& request) const {
  const std::string token = cookieValue(request, kSessionCookie);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // An empty or absent cookie never counts as a session.
  return !token.empty() && impl_->sessions.count(token) > 0;
}

bool FakeMarketplace::isAccessTokenValid(std::string_view token) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return !token.empty() && impl_->accessTokens.count(std::string(token)) > 0;
}

void FakeMarketplace::expireSessions() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The set is cleared under the lock and the observer is told afterwards, so a kept login list
    // is rewritten without the sessions.
    impl_->sessions.clear();
  }
  impl_->tellLoginsChanged();
}

void FakeMarketplace::revokeAccessTokens() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->accessTokens.clear();
  }
  impl_->tellLoginsChanged();
}

std::string FakeMarketplace::grantSession() {
  // 32 hex characters. The observer hears of each new token only after it is stored.
  const std::string token = randomHex(32);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->sessions.insert(token);
  }
  impl_->tellLoginsChanged();
  return token;
}

std::string FakeMarketplace::grantAccessToken() {
  const std::string token = randomHex(32);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->accessTokens.insert(token);
  }
  impl_->tellLoginsChanged();
  return token;
}

std::string FakeMarketplace::loginsText() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::string text;
  // One line per login, "session <id>" or "token <id>"; restoreLogins reads the same format back.
  for (const std::string& session : impl_->sessions) text += "session " + session + "\n";
  for (const std::string& token : impl_->accessTokens) text += "token " + token + "\n";
  return text;
}

void FakeMarketplace::restoreLogins(std::string_view text) {
  std::istringstream lines{std::string(text)};
  std::string kind, id;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Reads kind and id in pairs and skips unknown kinds. The observer is not called, so restoring
  // does not write back to where the text came from.
  while (lines >> kind >> id) {
    if (kind == "session") impl_->sessions.insert(id);
    if (kind == "token") impl_->accessTokens.insert(id);
  }
}

void FakeMarketplace::onLoginsChanged(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Only one observer is kept, and a later call replaces it. It runs on whichever thread granted
  // or cleared the login.
  impl_->loginsChanged = std::move(observer);
}

void FakeMarketplace::useCertificate(TestCertificate certificate) {
  // Takes effect at the next start.
  impl_->givenCertificate = std::move(certificate);
}

// Null before start.
const TestCertificate* FakeMarketplace::certificate() const { return impl_->certificate.get(); }
