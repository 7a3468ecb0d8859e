#include <QSoundEffect>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>

#include "gui/sound_module.h"

extern "C" __attribute__((visibility("default"))) bool deskwickPlaySound(const char* url) {
  // Kept until the process ends: the effects are released with the multimedia libraries.
  static auto* effects = new std::map<QString, std::unique_ptr<QSoundEffect>>;
  const QString address = QString::fromUtf8(url);
  auto& effect = (*effects)[address];
  if (!effect) {
    effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl(address));
  }
  effect->play();
  return true;
}

static_assert(std::is_same_v<decltype(&deskwickPlaySound), gui::PlaySoundFunction>);
