// Reads a DSM file for the DSM source and splitter: at construction the headers (media types,
// properties, first time stamp, duration, seek index, chapters and resources); afterwards
// packets one after another while streaming, and the byte position to stream from after a seek.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dshow/mediatype.h"
#include "platform/kit/base_splitter.h"
#include "platform/kit/base_splitter_file.h"
#include "sourcefilters/dsm/DSMFormat.h"

class CDSMSplitterFile : public CBaseSplitterFile {
 public:
  // Reads the headers; hr is the base's failure or that of ReadHeaders. Chapters and resources
  // go into the given bags, which belong to the filter.
  CDSMSplitterFile(IAsyncReader* pReader, HRESULT& hr, IDSMResourceBagImpl& res, IDSMChapterBagImpl& chap);

  // Searches the sync word from the current position, reading at most limit + 4 bytes, and reads
  // the packet header after it; the reader is then at the first payload byte. A header whose
  // payload would end past the end of the file is no packet: the search goes on after it. With
  // limit 0 the packet must start at the current position.
  bool SyncToPacket(int64_t& syncpos, int& type, int64_t& len, int64_t limit = 65536);
  bool SyncToNextPacket(int& type, int64_t& len, int64_t limit = 65536);
  // True when fewer bytes remain than a packet search needs: a failed search stopped for good.
  bool AtEnd() { return GetRemaining() < 3; }

  // The byte position to stream from for a time relative to the first time stamp.
  int64_t FindSeekPosition(REFERENCE_TIME rt);

  // Payload readers, each called at the first payload byte with the payload length.
  bool ReadProperties(int64_t len, DSM_PROPERTY_MAP& pm);
  bool ReadMediaTypePacket(int64_t len, BYTE& id, CMediaType& mt);
  bool ReadChapterPacket(int64_t len, IDSMChapterBagImpl& chap);
  bool ReadSamplePacket(int64_t len, Packet* p, bool fData = true);
  bool ReadSyncPoints(int64_t len, std::vector<DSM_SYNC_POINT>& sps);
  bool ReadResourcePacket(int64_t len, IDSMResourceBagImpl& res);
  // Reads up to the zero byte or limit bytes; returns the bytes read, the zero included.
  int64_t ReadUtf8String(int64_t limit, std::wstring& str);

  std::map<BYTE, CMediaType> m_mts;
  REFERENCE_TIME m_rtFirst = 0;
  REFERENCE_TIME m_rtDuration = 0;
  std::vector<DSM_SYNC_POINT> m_sps;
  DSM_PROPERTY_MAP m_fim;
  std::map<BYTE, DSM_PROPERTY_MAP> m_sim;

 private:
  HRESULT ReadHeaders(IDSMResourceBagImpl& res, IDSMChapterBagImpl& chap);
  void ReadTail(IDSMResourceBagImpl& res, IDSMChapterBagImpl& chap);
  // Reads the chapter or resource packet at pos unless an earlier pass put it in its bag.
  void ReadBagPacket(int64_t pos, int type, int64_t len, IDSMResourceBagImpl& res, IDSMChapterBagImpl& chap);
  // Scans forward from the reader position (to the end, or while before `until`) for the first
  // sample with a time stamp; its packet position and relative start. The reader is left after
  // that packet.
  bool NextTimedSample(int64_t until, int64_t& pos, REFERENCE_TIME& rtRelative);
  GUID ReadGuid();

  std::set<int64_t> m_bagPackets;  // positions of chapter and resource packets already read
};

// The index of the entry with the latest time at or before rt; -1 when rt is before the first.
int LookupSyncPointIndex(const std::vector<DSM_SYNC_POINT>& sps, REFERENCE_TIME rt);
