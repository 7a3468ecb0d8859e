/*
 * Fixture for window tests against a fake marketplace. SetUp clears setting overrides and globals,
 * then starts the fake platform and server. TearDown closes windows, waits for workers and undoes
 * the rest in reverse. The helpers sign in, store a saved login, or wait on a condition while GUI
 * events run.
 */
#include "support/window_test_base.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <chrono>

#include "gui/window.h"
#include "marketplace/marketplace_globals.h"
#include "marketplace/oauth.h"
#include "marketplace/read_status.h"
#include "marketplace/saved_login.h"
#include "marketplace/web_client.h"
#include "support/fake_marketplace_hosts.h"
#include "util/settings.h"
#include "util/threads.h"

// Sends a left press and then a release, at a point in the target's own coordinates, directly to
// the widget rather than through the event queue.
void clickAt(QWidget* target, QPointF at) {
  const QPointF global = target->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

void MarketplaceWindowTest::SetUp() {
  clearSettingOverrides();
  resetMarketplaceGlobals();
  platform = std::make_unique<gui::ScopedFakePlatform>();
  fake = std::make_unique<FakeMarketplace>(fakeMarketplaceHosts());
  ASSERT_TRUE(fake->start());
}

void MarketplaceWindowTest::TearDown() {
  // Windows and worker threads are ended before the fake stops and the platform is reset; settings
  // and globals are cleared last, as in SetUp.
  gui::destroyAllWindows();
  waitForWorkers(std::chrono::seconds(10));
  gui::processEvents();
  fake->stop();
  platform.reset();
  clearSettingOverrides();
  resetMarketplaceGlobals();
}

void MarketplaceWindowTest::signIn() {
  const OAuthClientConfig config = loadOAuthClientConfig();
  configureOAuthClient(config.clientId, config.appSecret, config.redirectUri, fake->account().openId,
                       fake->grantAccessToken());
  fake->grantSession();
  gSessionCookies.set(fake->sessionCookie());
  clearWebSessionEnded();  // a login brings a new session
}

void MarketplaceWindowTest::saveValidLogin() {
  gSavedOpenId.set(fake->account().openId);
  gSavedAccessToken.set(fake->grantAccessToken());
  fake->grantSession();
  gSessionCookies.set(fake->sessionCookie());
  SavedLogin login{fake->account().userName, fake->account().password, true};
  syncSavedLogin(1, login);
  // The in-memory globals are reset after syncing, so the session lives on only in the saved
  // login.
  gSavedOpenId.reset();
  gSavedAccessToken.reset();
  gSessionCookies.reset();
}

bool MarketplaceWindowTest::waitUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) gui::waitProcessingEvents(10);
  return done();
}
