/*
 * Writes a relocatable image to an ImageOutput. The constructor writes an uncompressed header of
 * seven words and opens a raw DEFLATE stream right after it. writePages sends each page group's
 * relocation record and page blocks into that stream as the pages leave the window, and
 * writeSegments then adds each segment's size and bytes. writeDirectory ends the stream, appends
 * the directory uncompressed and seeks back to store the directory's offset in the header. Every
 * write error goes through ioFailure, and the steps that check failed() do nothing after it.
 */
#include "compiler/image/file_image_writer.h"

#include "compiler/image/image_words.h"

namespace compiler {

namespace {

constexpr std::string_view kWriteFailed = "write failed";

}  // namespace

FileImageWriter::FileImageWriter(ImageOutput& output, uint32_t variant, const ImageSystem& system) noexcept
    : ImageBlockWriter(system), raw_(output) {
  std::vector<uint8_t> header;
  for (uint32_t value : {kImageMagic, system.romImageId, system.romImageHeader, variant, kImageFixedWord,
                         kImagePageSize, 0u}) {
    appendWord(header, value);
  }
  // If the header cannot be written, deflate_ stays null, so every later deflated call fails and
  // reports the failure again.
  if (!raw_.write(header.data(), static_cast<uint32_t>(header.size()))) {
    ioFailure();
    return;
  }
  deflate_ = std::make_unique<DeflateOutput>(raw_);
}

FileImageWriter::~FileImageWriter() = default;

void FileImageWriter::ioFailure() { fail(CompileFailure::codeMemory(kWriteFailed)); }

bool FileImageWriter::deflated(const void* bytes, uint32_t length) {
  if (deflate_ == nullptr || !deflate_->write(bytes, length)) {
    ioFailure();
    return false;
  }
  return true;
}

bool FileImageWriter::deflatedWord(uint32_t value) {
  uint8_t bytes[4];
  storeWordAt(bytes, value);
  return deflated(bytes, 4);
}

// The record is sent first, preceded by its byte length. It holds each relocation section in turn
// as a pair count followed by key and head words.
void FileImageWriter::writePages(uint32_t count) {
  if (failed()) return;
  // The relocation record of the group.
  const RecordSections sections = splitForPages(count);
  std::vector<uint8_t> record;
  for (const auto& pairs : sections) {
    appendWord(record, static_cast<uint32_t>(pairs.size()));
    for (auto [key, head] : pairs) {
      appendWord(record, key);
      appendWord(record, head);
    }
  }
  if (!deflatedWord(static_cast<uint32_t>(record.size())) ||
      !deflated(record.data(), static_cast<uint32_t>(record.size()))) {
    return;
  }

  // The blocks: single pages, and runs of pages joined by a block that spans them.
  std::vector<std::pair<uint32_t, uint32_t>> blocks;  // first and last window page
  for (uint32_t page = 0; page < count;) {
    // A run that goes past the group's last page is cut there. With count 4 and pages 1 and 2
    // joined, the blocks are {0,0}, {1,2} and {3,3}.
    const uint32_t last = std::min(lastPageOfRun(page), count - 1);
    blocks.push_back({page, last});
    page = last + 1;
  }
  if (!deflatedWord(static_cast<uint32_t>(blocks.size()))) return;
  for (auto [first, last] : blocks) {
    // Every page of a block but the last is full, and the last adds only its filled bytes. A block
    // {1,2} whose last page holds 100 bytes is one page plus 100 bytes.
    const uint32_t size = ((last - first) << kImagePageShift) + pageFill(last);
    if (!deflatedWord(size) || !deflated(windowBytes() + (first << kImagePageShift), size)) return;
    if (last > first) {
      // Only multi-page blocks are recorded, by their page number counted from the image's start
      // rather than the window's.
      runs_.push_back(pagesWritten_ + first);
      runs_.push_back(size);
    }
  }
  pagesWritten_ += count;
}

uint8_t* FileImageWriter::newSegment(uint32_t size) {
  // A deque never moves its existing vectors when it grows, so the pointers returned for earlier
  // segments stay valid.
  segmentStorage_.emplace_back(size, 0);
  return segmentStorage_.back().data();
}

void FileImageWriter::writeSegments() {
  for (const Segment& s : segments()) {
    if (!deflatedWord(s.size) || !deflated(s.storage, s.size)) return;
  }
}

void FileImageWriter::writeDirectory() {
  if (failed()) return;
  // The stream is finished before the position is read, so the directory starts right after the
  // last compressed byte.
  if (deflate_ == nullptr || !deflate_->finish()) return ioFailure();
  const uint32_t directoryOffset = raw_.position();
  std::vector<uint8_t> directory;
  appendWord(directory, pagesWritten_);
  appendWord(directory, static_cast<uint32_t>(runs_.size()));
  for (uint32_t word : runs_) appendWord(directory, word);
  appendWord(directory, static_cast<uint32_t>(segments().size()));
  for (const Segment& s : segments()) {
    appendWord(directory, s.address);
    appendWord(directory, s.size);
  }
  const int labels = labelCount();
  appendWord(directory, static_cast<uint32_t>(labels));
  // Labels are numbered from 1, so label 0 has no entry.
  for (int label = 1; label <= labels; label++) appendWord(directory, labelValue(label));
  objects().writeDirectory(directory);

  uint8_t offset[4];
  storeWordAt(offset, directoryOffset);
  if (!raw_.write(directory.data(), static_cast<uint32_t>(directory.size())) ||
      !raw_.seek(kDirectoryOffsetPosition) || !raw_.write(offset, 4)) {
    ioFailure();
  }
}

}  // namespace compiler
