// Rebuilding any frame of an EXE recording (see ExeFrameViewer.h).
#include "ExeFrameViewer.h"

#include "ExeFrames.h"
#include "LxFile.h"

bool ExeFrameViewer::open(ByteSource& src) {
  shown_ = -1;
  iconCache_.clear();
  icon_.clear();
  if (!rec_.open(src)) return false;
  const LxHeader& h = rec_.header;
  if (h.frameCount < 1 || h.msPerFrame < 1 || rec_.settings.imageCodec < 0 || rec_.settings.imageCodec > 3)
    return false;
  const auto& keys = rec_.keyFrames;
  if (keys.empty() || keys[0].first != 0 || keys[0].second != 160) return false;
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (keys[i].first <= keys[i - 1].first || keys[i].second <= keys[i - 1].second || keys[i].first >= h.frameCount)
      return false;
  // A listed key frame must be the record the walk from frame 0 reaches at
  // its number: one that names another record would show a picture no
  // replay shows. The walk skips the images. Key frames past a frame that
  // does not read are dropped, as the frames there cannot be shown anyway.
  std::size_t verified = 0;
  ExeFrame f;
  while (verified < keys.size()) {
    if (rec_.nextFrameNumber() == keys[verified].first) {
      if (rec_.framePosition() != rec_.pictureStart + keys[verified].second) return false;
      ++verified;
    } else if (!rec_.readFrame(f, false)) {
      break;
    }
  }
  rec_.keyFrames.resize(verified);
  return true;
}

bool ExeFrameViewer::cursorShown() const {
  return rec_.header.hasCursor == 1 && !icon_.empty() && !(cursorX_ == kNoCursorPos && cursorY_ == kNoCursorPos);
}

void ExeFrameViewer::newPicture() {
  const int format = rec_.header.pixelFormat;
  picture_.SetPixelFormat(format > pf8bit && format <= pf32bit ? TPixelFormat(format) : pf24bit);
  picture_.SetSize(rec_.header.width, rec_.header.height);
}

bool ExeFrameViewer::draw(const ExeFrameUpdate& u) {
  if (!decodeExeUpdateImage(u.image, rec_.settings.imageCodec, image_, host_)) return false;
  // An image short of its rectangle is damage: the part it leaves would show
  // whatever was drawn before, which showFrame does not draw when a later
  // rectangle covers it (nor before a key frame).
  if (image_.Width() - u.imageX() < u.rect.right - u.rect.left ||
      image_.Height() - u.imageY() < u.rect.bottom - u.rect.top)
    return false;
  drawExeUpdate(picture_, u, image_);
  ++decoded_;
  return true;
}

void ExeFrameViewer::takeCursor(const ExeFrame& f) {
  if (!f.hasCursorBlock) return;
  cursorX_ = f.cursorX;
  cursorY_ = f.cursorY;
  if (!f.icon.empty()) icon_ = f.icon;
}

bool ExeFrameViewer::isWhole(const ExeFrame& f) const {
  if (f.number == 0) return true;
  for (const ExeFrameUpdate& u : f.updates)
    if (u.rect.left == 0 && u.rect.top == 0 && u.rect.right == rec_.header.width && u.rect.bottom == rec_.header.height)
      return true;
  return false;
}

// The icon in force just before key frame `key`: the last one stored in the
// frames before it, found by walking back one key interval at a time.
bool ExeFrameViewer::iconBeforeKey(int key, std::vector<uint8_t>& icon) {
  icon.clear();
  if (key <= 0 || rec_.header.hasCursor != 1) return true;
  auto cached = iconCache_.find(key);
  if (cached != iconCache_.end()) {
    icon = cached->second;
    return true;
  }
  for (int j = key - 1; j >= 0 && icon.empty(); --j) {
    if (!rec_.seekKeyFrame(std::size_t(j))) return false;
    ExeFrame f;
    while (rec_.nextFrameNumber() < rec_.keyFrames[std::size_t(j) + 1].first) {
      if (!rec_.readFrame(f, false)) return false;
      if (!f.icon.empty()) icon = f.icon;
    }
  }
  iconCache_[key] = icon;
  return true;
}

bool ExeFrameViewer::showKeyFrame(int k) {
  if (k < 0 || k >= keyCount()) return false;
  return walkFrom(k, rec_.keyFrames[std::size_t(k)].first, {});
}

bool ExeFrameViewer::showFrame(int n, const std::function<void(int, int)>& progress) {
  if (n < 0 || n >= frameCount()) return false;
  int j = 0;
  for (int i = 0; i < keyCount(); ++i)
    if (rec_.keyFrames[std::size_t(i)].first <= n) j = i;
  return walkFrom(j, n, progress);
}

bool ExeFrameViewer::walkFrom(int key, int n, const std::function<void(int, int)>& progress) {
  shown_ = -1;
  decoded_ = gathered_ = 0;
  // A key frame of the list that holds no whole picture: start one earlier.
  std::vector<ExeFrame> frames;
  for (;;) {
    if (!rec_.seekKeyFrame(std::size_t(key))) return false;
    ExeFrame f;
    if (!rec_.readFrame(f, true)) return false;
    if (isWhole(f)) {
      frames.push_back(std::move(f));
      break;
    }
    if (--key < 0) return false;
  }
  const int first = frames[0].number;
  if (frames[0].icon.empty() && !iconBeforeKey(key, icon_)) return false;
  if (!frames[0].icon.empty()) icon_.clear();
  if (frames[0].icon.empty() && rec_.nextFrameNumber() != first + 1) {
    // iconBeforeKey moved the walk: back to just after the key frame.
    ExeFrame again;
    if (!rec_.seekKeyFrame(std::size_t(key)) || !rec_.readFrame(again, false)) return false;
  }
  while (rec_.nextFrameNumber() <= n) {
    ExeFrame f;
    if (!rec_.readFrame(f, true)) return false;
    frames.push_back(std::move(f));
  }
  // Every update in order; one wholly inside a later one is painted over.
  std::vector<const ExeFrameUpdate*> updates;
  for (const ExeFrame& f : frames)
    for (const ExeFrameUpdate& u : f.updates) updates.push_back(&u);
  gathered_ = int(updates.size());
  std::vector<const ExeFrameUpdate*> kept;
  for (std::size_t i = 0; i < updates.size(); ++i) {
    const ExeFrameRect& a = updates[i]->rect;
    bool covered = false;
    for (std::size_t k = i + 1; k < updates.size() && !covered; ++k) {
      const ExeFrameRect& b = updates[k]->rect;
      covered = a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
    }
    if (!covered) kept.push_back(updates[i]);
  }
  newPicture();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!draw(*kept[i])) return false;
    if (progress) progress(int(i) + 1, int(kept.size()));
  }
  for (const ExeFrame& f : frames) takeCursor(f);
  shown_ = n;
  return true;
}

bool ExeFrameViewer::stepFrame(int n) {
  if (n < 0 || n >= frameCount()) return false;
  if (shown_ < 0 || n != shown_ + 1 || rec_.nextFrameNumber() != n) return showFrame(n);
  ExeFrame f;
  shown_ = -1;
  if (!rec_.readFrame(f, true)) return false;
  for (const ExeFrameUpdate& u : f.updates)
    if (!draw(u)) return false;
  takeCursor(f);
  shown_ = n;
  return true;
}
