/*
 * Wraps a Qt WebEngine view as a BrowserEngine, and supplies a factory that builds one inside
 * whatever parent widget it is given.
 */
#include <QWebEngineView>

#include "gui/platform.h"

namespace gui {
namespace {

class WebEngineBrowser : public BrowserEngine {
 public:
  explicit WebEngineBrowser(QWidget* parent) : view_(new QWebEngineView(parent)) {}
  QWidget* widget() override { return view_; }
  // QUrl reads the text in its default tolerant mode.
  void load(const QString& url) override { view_->load(QUrl(url)); }
  QString address() const override { return view_->url().toString(); }

 private:
  QWebEngineView* view_;  // owned by its parent widget
};

}  // namespace

BrowserFactory webEngineBrowserFactory() {
  return [](QWidget* parent) -> std::unique_ptr<BrowserEngine> { return std::make_unique<WebEngineBrowser>(parent); };
}

}  // namespace gui
