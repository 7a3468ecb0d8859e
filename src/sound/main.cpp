// deskwick-sound: plays one PCM WAV sound through the desktop's sound server and exits. The
// program starts one for each sound and writes the sound's file to its standard input, so that the
// resident program maps no audio library and holds no connection to the server.
//
//   deskwick-sound [--longest-ms N]    plays the sound on its input; ends after N ms at the latest
//   deskwick-sound --version           writes its version line (gui/sound_protocol.h)
//
// A player blocked in the sound library (a server that stops answering) does not outlive its
// bound, nor the program that started it.
//
// Exit status: 0 when the server played the sound to its end; 1 when there is no sound server or it
// did not play (silently: a desktop without sound stays quiet); 2 when the input is not a PCM WAV
// file or the command line is not the player's (said on stderr).
#include <pulse/simple.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gui/sound_protocol.h"

namespace {

// Far above any of the program's sounds (a few seconds each).
constexpr std::size_t kMaxInputBytes = 8 * 1024 * 1024;

struct PcmSound {
  pa_sample_spec format{};
  std::string_view samples;
};

std::uint32_t little(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Reads a RIFF WAVE file with integer PCM samples of 8, 16, 24 or 32 bits.
bool readPcmWav(std::string_view file, PcmSound& sound) {
  if (file.size() < 12 || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "WAVE") return false;
  bool haveFormat = false;
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::string_view id = file.substr(at, 4);
    const std::size_t size = little(file, at + 4, 4);
    const std::size_t body = at + 8;
    const std::size_t available = file.size() - body;
    if (id == "fmt ") {
      if (size < 16 || size > available) return false;
      const std::uint32_t tag = little(file, body, 2), channels = little(file, body + 2, 2),
                          rate = little(file, body + 4, 4), bits = little(file, body + 14, 2);
      if (tag != 1 || channels < 1 || channels > PA_CHANNELS_MAX || rate < 1 || rate > PA_RATE_MAX) return false;
      switch (bits) {
        case 8: sound.format.format = PA_SAMPLE_U8; break;
        case 16: sound.format.format = PA_SAMPLE_S16LE; break;
        case 24: sound.format.format = PA_SAMPLE_S24LE; break;
        case 32: sound.format.format = PA_SAMPLE_S32LE; break;
        default: return false;
      }
      sound.format.channels = static_cast<std::uint8_t>(channels);
      sound.format.rate = rate;
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) return false;
      // A writer that never came back to fill in the size leaves more than the file holds.
      sound.samples = file.substr(body, size < available ? size : available);
      const std::size_t frame = pa_frame_size(&sound.format);
      sound.samples = sound.samples.substr(0, sound.samples.size() / frame * frame);
      return !sound.samples.empty();
    }
    if (size > available) return false;
    at = body + size + (size & 1);  // chunks are padded to an even size
  }
  return false;
}

bool readInput(std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxInputBytes) return false;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// Ends the process after `ms` (SIGALRM's own action), wherever it waits by then.
void boundRun(long ms) {
  itimerval bound{};
  bound.it_value.tv_sec = ms / 1000;
  bound.it_value.tv_usec = ms % 1000 * 1000;
  ::signal(SIGALRM, SIG_DFL);
  ::setitimer(ITIMER_REAL, &bound, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Ends with the program: killed when the program ends, and at once should it have ended already.
  const pid_t program = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != program) return 1;
  long longestMs = kSoundPlayerDefaultLongestMs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == kSoundPlayerVersionOption && argc == 2) {
      std::printf("%s\n", kSoundPlayerVersionLine);
      return 0;
    }
    char* end = nullptr;
    if (option == kSoundPlayerLongestOption && i + 1 < argc) {
      longestMs = std::strtol(argv[++i], &end, 10);
      if (*end == '\0' && longestMs > 0 && longestMs <= 3600000) continue;
    }
    std::fputs("usage: deskwick-sound [--longest-ms N] < sound.wav | deskwick-sound --version\n", stderr);
    return 2;
  }
  boundRun(longestMs);
  std::string file;
  PcmSound sound;
  if (!readInput(file) || !readPcmWav(file, sound)) {
    std::fputs("deskwick-sound: the input is not a PCM WAV sound\n", stderr);
    return 2;
  }
  // The server treats the stream as an event sound (its volume, its routing).
  setenv("PULSE_PROP_media.role", "event", 1);
  int error = 0;
  pa_simple* stream =
      pa_simple_new(nullptr, "Deskwick", PA_STREAM_PLAYBACK, nullptr, "event sound", &sound.format, nullptr, nullptr, &error);
  if (!stream) return 1;
  const bool played = pa_simple_write(stream, sound.samples.data(), sound.samples.size(), &error) == 0 &&
                      pa_simple_drain(stream, &error) == 0;
  pa_simple_free(stream);
  return played ? 0 : 1;
}
