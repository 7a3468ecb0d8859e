// The floor of the resident-memory figures (scripts/measure-start): a bare Qt Widgets window the
// size of the login window; with "--text", the same window showing Chinese text in regular and
// bold type as the program's windows draw it: one regular face of each font, bold text emboldened
// from it (each CJK face opened costs its share of the font file).
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/font_faces.h"

int main(int argc, char** argv) {
  bool text = false;
  for (int i = 1; i < argc; ++i) text = text || QByteArray(argv[i]) == "--text";
  if (text) gui::useRegularFacesForBoldText();  // before the application lists the fonts
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare window"));
  window.resize(750, 518);
  if (text) {
    auto* layout = new QVBoxLayout(&window);
    auto* bold = new QLabel(QStringLiteral(u"Deskwick桌面系统"));
    QFont font = bold->font();
    font.setBold(true);
    bold->setFont(font);
    layout->addWidget(bold);
    layout->addWidget(new QLabel(QStringLiteral(u"账号登录 请输入密码 验证码 在本机记住用户名和密码")));
  }
  window.show();
  return app.exec();
}
