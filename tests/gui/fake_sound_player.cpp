// Stands in for the sound player program (deskwick-sound) in the tests: reads the sound from its
// standard input and, once it has all of it, leaves it as <pid>.wav in the folder that
// FAKE_SOUND_PLAYER_DIR names, then stays FAKE_SOUND_PLAYER_STAY_MS milliseconds as a sound's
// playing would, and ends with 0. Its arguments go to <pid>.args, one a line.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
  // Written under another name first: the test reads it once it has its final name.
  {
    std::ofstream out(path + ".part", std::ios::binary);
    out << bytes;
  }
  std::rename((path + ".part").c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string sound((std::istreambuf_iterator<char>(std::cin.rdbuf())), std::istreambuf_iterator<char>());
  const char* dir = std::getenv("FAKE_SOUND_PLAYER_DIR");
  if (!dir) return 3;
  const std::string base = std::string(dir) + "/" + std::to_string(getpid());
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + "\n";
  writeFile(base + ".args", args);
  writeFile(base + ".wav", sound);
  const char* stay = std::getenv("FAKE_SOUND_PLAYER_STAY_MS");
  if (stay) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(stay)));
  return 0;
}
