/*
 * Maps HTTP codes and statuses to ReadStatus values and their message text. It also keeps one
 * process-wide record, behind a mutex, of whether the web session ended and which access token was
 * refused. Every mark goes through mark: the record changes under the lock, and the installed
 * observer is called after the lock is released, only when the record really changed.
 */
#include "marketplace/read_status.h"

#include <mutex>
#include <utility>

namespace {

struct LoginEnded {
  std::mutex mutex;
  bool webSession = false;
  std::string token;  // the refused access token; empty: none refused
  LoginEndedObserver observer;
};

LoginEnded& ended() {
  static LoginEnded state;
  return state;
}

// Marks under the lock; the observer runs outside it, once per change.
template <class Change>
void mark(LoginPart part, Change change) {
  LoginEnded& s = ended();
  LoginEndedObserver observer;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The change returns false when nothing changed, so a second markWebSessionEnded, or the same
    // token again, does not reach the observer.
    if (!change(s)) return;
    // The observer is copied so that it runs without the lock; it may then call webSessionEnded
    // without deadlocking on the non-recursive mutex.
    observer = s.observer;
  }
  if (observer) observer(part);
}

}  // namespace

ReadStatus statusOfHttpCode(int code) {
  // For example, 0 or 503 gives unreachable, 404 gives refused, and 302 gives ok.
  if (code <= 0 || code >= 500) return ReadStatus::unreachable;
  return code >= 400 ? ReadStatus::refused : ReadStatus::ok;
}

std::string readStatusText(ReadStatus status, std::string_view subject) {
  switch (status) {
    case ReadStatus::ok:
      return {};
    case ReadStatus::unreachable:
      return "无法连接猪八戒网，请检查网络后重试";
    case ReadStatus::refused:
      return "猪八戒网暂时无法完成请求，请稍后重试";
    case ReadStatus::sessionEnded:
      return "登录已失效，请重新启动本程序登录";
    case ReadStatus::noWebSession:
      return std::string(subject.empty() ? "此功能" : subject) + "需要账号密码登录，快捷登录无法查看";
  }
  return {};
}

bool webSessionEnded() {
  std::lock_guard<std::mutex> lock(ended().mutex);
  return ended().webSession;
}

void markWebSessionEnded() {
  mark(LoginPart::webSession, [](LoginEnded& s) { return !std::exchange(s.webSession, true); });
}

void clearWebSessionEnded() {
  std::lock_guard<std::mutex> lock(ended().mutex);
  ended().webSession = false;
}

bool accessTokenEnded(std::string_view token) {
  std::lock_guard<std::mutex> lock(ended().mutex);
  // An empty stored token means none was refused, so no query matches it.
  return !ended().token.empty() && ended().token == token;
}

void markAccessTokenEnded(std::string_view token) {
  if (token.empty()) return;  // no login yet: nothing of the seller's was refused
  mark(LoginPart::accessToken, [token](LoginEnded& s) {
    // A different token replaces the stored one, and the observer is told again.
    if (s.token == token) return false;
    s.token = std::string(token);
    return true;
  });
}

LoginEndedObserver setLoginEndedObserver(LoginEndedObserver observer) {
  std::lock_guard<std::mutex> lock(ended().mutex);
  return std::exchange(ended().observer, std::move(observer));
}

// The observer stays installed.
void resetLoginEnded() {
  std::lock_guard<std::mutex> lock(ended().mutex);
  ended().webSession = false;
  ended().token.clear();
}
