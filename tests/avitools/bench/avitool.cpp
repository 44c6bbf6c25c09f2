// avitool: the AVI cut writer and the AVI merge's writer as command-line
// runs, for the benchmark (scripts/bench times them under Wine against
// FFmpeg's stream copy of the same files). Windows only.
//   avitool cut IN OUT FIRST LAST   frames FIRST .. LAST (0-based), from the
//                                   key frame at or before FIRST, copied as
//                                   stored with the sound of the span;
//   avitool join OUT IN IN...       2 to 10 AVIs joined as the merge joins
//                                   them (the sound kept where the check
//                                   lets it).
// Prints the job's own milliseconds ("job ms N"); exits 0 when the output
// was written.
#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AviCut.h"
#include "AviCutWriter_win.h"
#include "AviJoin.h"
#include "AviStreamWriter_win.h"

namespace {

double nowMs() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

int cut(const char* in, const char* out, int32_t first, int32_t last) {
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, in, OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0) {
    std::fprintf(stderr, "cannot open %s\n", in);
    return 1;
  }
  AviCutSource s;
  AviKeyFrames keys;
  int rc = 1;
  if (AVIFileGetStream(file, &s.video, streamtypeVIDEO, 0) == 0 &&
      AVIStreamInfoA(s.video, &s.videoInfo, sizeof s.videoInfo) == 0) {
    if (AVIFileGetStream(file, &s.audio, streamtypeAUDIO, 0) != 0) s.audio = nullptr;
    keys = aviKeyFrames(in, s.video);
    s.keys = &keys;
    rc = writeAviCut(s, out, first, last, true, nullptr) ? 0 : 1;
  }
  if (s.audio) AVIStreamRelease(s.audio);
  if (s.video) AVIStreamRelease(s.video);
  AVIFileRelease(file);
  if (rc) std::fprintf(stderr, "the cut failed\n");
  return rc;
}

int join(const char* out, const std::vector<const char*>& paths) {
  std::vector<std::unique_ptr<AviJoinSource>> inputs;
  std::vector<AviJoinSource*> open;
  std::vector<AviJoinInput> facts;
  const AnsiString refusal = aviMergeCountRefusal(int(paths.size()));
  if (!refusal.IsEmpty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 1;
  }
  for (const char* p : paths) {
    inputs.push_back(std::make_unique<AviJoinSource>());
    const AnsiString failed = openAviJoinSource(p, *inputs.back());
    if (!failed.IsEmpty()) {
      std::fprintf(stderr, "%s\n", failed.c_str());
      return 1;
    }
    open.push_back(inputs.back().get());
    facts.push_back(inputs.back()->facts);
  }
  const AviJoinCheck check = checkAviJoin(facts);
  if (!check.refusal.IsEmpty()) {
    std::fprintf(stderr, "%s\n", check.refusal.c_str());
    return 1;
  }
  const AviJoinPlan plan = planAviJoin(facts, check.audioNote.IsEmpty());
  if (!plan.refusal.IsEmpty()) {
    std::fprintf(stderr, "%s\n", plan.refusal.c_str());
    return 1;
  }
  DeleteFileA(out);
  if (writeAviJoin(open, plan, out, AviJoinProgress()) != AviCopy::Done) {
    std::fprintf(stderr, "the join failed\n");
    return 1;
  }
  return 0;
}

int usage() {
  std::fprintf(stderr, "avitool cut IN OUT FIRST LAST | avitool join OUT IN IN...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  AVIFileInit();
  const double start = nowMs();
  int rc = 2;
  if (command == "cut" && argc == 6) {
    rc = cut(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  } else if (command == "join" && argc >= 4) {
    rc = join(argv[2], std::vector<const char*>(argv + 3, argv + argc));
  } else {
    AVIFileExit();
    return usage();
  }
  std::printf("job ms %.1f\n", nowMs() - start);
  AVIFileExit();
  return rc;
}
