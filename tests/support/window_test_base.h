#pragma once
#include <gtest/gtest.h>

#include <QPointF>
#include <functional>
#include <memory>

#include "gui/fake_platform.h"
#include "support/fake_marketplace.h"

class QWidget;

// A left click at a point of a widget, as the user gives it: through Qt's event delivery.
void clickAt(QWidget* target, QPointF at);

// A window test against a fresh fake marketplace with the recording platform fakes; every window
// and worker is gone again after the test, and the settings and marketplace globals are reset.
class MarketplaceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A signed-in seller: the OAuth client and a token the fake accepts, and a live web session.
  void signIn();

  // Stores a saved login whose tokens and cookies the fake accepts (a start then opens the panel).
  void saveValidLogin();

  // Lets window events run until `done` holds or `ms` passed; returns `done()`.
  static bool waitUntil(const std::function<bool()>& done, int ms = 8000);

  std::unique_ptr<FakeMarketplace> fake;
  std::unique_ptr<gui::ScopedFakePlatform> platform;
};
