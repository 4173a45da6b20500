// The timeline object model: which faces each kind of node answers, what the timeline refuses,
// and how tracks and sources are ordered.
#include <gtest/gtest.h>

#include <functional>

#include "platform/com/classes.h"
#include "platform/des/render_engine.h"
#include "platform/des/timeline.h"
#include "platform/dshow/formats.h"
#include "tests/platform/des/timeline_builder.h"

namespace {

// EXPECT rather than ASSERT records a failure and still returns, leaving a null pointer for the
// caller's ASSERT_TRUE.
CComPtr<IAMTimeline> NewTimeline() {
  EXPECT_EQ(RegisterEditingServices(), S_OK);
  CComPtr<IAMTimeline> timeline;
  EXPECT_EQ(CoCreateInstance(CLSID_AMTimeline, &timeline.p), S_OK);
  return timeline;
}

// Returns a null node, with a recorded failure, when the timeline refuses the kind.
CComPtr<IAMTimelineObj> Node(IAMTimeline* timeline, TIMELINE_MAJOR_TYPE kind) {
  CComPtr<IAMTimelineObj> node;
  EXPECT_EQ(timeline->CreateEmptyNode(&node, kind), S_OK);
  return node;
}

// A group node also answers the composition interface, because groups hold tracks. Every other
// kind answers only its own interface.
TEST(Timeline, NodesAnswerTheFacesOfTheirKindOnly) {
  CComPtr<IAMTimeline> timeline = NewTimeline();
  ASSERT_TRUE(timeline);
  struct Case {
    TIMELINE_MAJOR_TYPE kind;
    bool group, comp, track, src;
  } cases[] = {
      {TIMELINE_MAJOR_TYPE_GROUP, true, true, false, false},
      {TIMELINE_MAJOR_TYPE_COMPOSITE, false, true, false, false},
      {TIMELINE_MAJOR_TYPE_TRACK, false, false, true, false},
      {TIMELINE_MAJOR_TYPE_SOURCE, false, false, false, true},
  };
  for (const Case& c : cases) {
    // The kind's numeric value tags any failure in this iteration.
    SCOPED_TRACE(c.kind);
    CComPtr<IAMTimelineObj> node = Node(timeline, c.kind);
    EXPECT_EQ(static_cast<bool>(CComQIPtr<IAMTimelineGroup>(node)), c.group);
    EXPECT_EQ(static_cast<bool>(CComQIPtr<IAMTimelineComp>(node)), c.comp);
    EXPECT_EQ(static_cast<bool>(CComQIPtr<IAMTimelineTrack>(node)), c.track);
    EXPECT_EQ(static_cast<bool>(CComQIPtr<IAMTimelineSrc>(node)), c.src);
    TIMELINE_MAJOR_TYPE kind{};
    EXPECT_EQ(node->GetTimelineType(&kind), S_OK);
    EXPECT_EQ(kind, c.kind);
  }
  CComPtr<IAMTimelineObj> none;
  // Transitions and effects are known kinds that are not built, while an unlisted kind value is
  // refused as an invalid argument. The out pointer stays null through all three calls.
  EXPECT_EQ(timeline->CreateEmptyNode(&none, TIMELINE_MAJOR_TYPE_TRANSITION), E_NOTIMPL);
  EXPECT_EQ(timeline->CreateEmptyNode(&none, TIMELINE_MAJOR_TYPE_EFFECT), E_NOTIMPL);
  EXPECT_EQ(timeline->CreateEmptyNode(&none, static_cast<TIMELINE_MAJOR_TYPE>(3)), E_INVALIDARG);
  EXPECT_FALSE(none);
  EXPECT_TRUE(CComQIPtr<IAMSetErrorLog>(timeline));
}

// The group accepts only RGB32 video or 16-bit PCM audio. A group joins the timeline once and only
// with a type, and a track node cannot join as a group.
TEST(Timeline, GroupsNeedARenderableTypeAndJoinOnce) {
  CComPtr<IAMTimeline> timeline = NewTimeline();
  ASSERT_TRUE(timeline);
  CComPtr<IAMTimelineObj> groupNode = Node(timeline, TIMELINE_MAJOR_TYPE_GROUP);
  CComQIPtr<IAMTimelineGroup> group(groupNode);
  EXPECT_EQ(timeline->AddGroup(groupNode), E_INVALIDARG);  // no type yet

  CMediaType yuv = des_test::VideoGroupType(352, 288);
  yuv.SetSubtype(&MEDIASUBTYPE_YUY2);
  EXPECT_EQ(group->SetMediaType(&yuv), E_INVALIDARG);
  CMediaType mp3 = des_test::AudioGroupType(44100, 2);
  // Only the sample width changes; block align and byte rate stay as built for 16 bits.
  reinterpret_cast<WAVEFORMATEX*>(mp3.Format())->wBitsPerSample = 8;
  EXPECT_EQ(group->SetMediaType(&mp3), E_INVALIDARG);

  CMediaType rgb = des_test::VideoGroupType(352, 288);
  EXPECT_EQ(group->SetMediaType(&rgb), S_OK);
  EXPECT_EQ(timeline->AddGroup(groupNode), S_OK);
  // Adding the same node again is refused, and the group count below stays 1.
  EXPECT_EQ(timeline->AddGroup(groupNode), E_INVALIDARG);
  EXPECT_EQ(timeline->AddGroup(Node(timeline, TIMELINE_MAJOR_TYPE_TRACK)), E_INVALIDARG);
  long count = 0;
  EXPECT_EQ(timeline->GetGroupCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(group->SetOutputFPS(0), E_INVALIDARG);
  EXPECT_EQ(group->SetOutputFPS(29.97), S_OK);
}

// A source's place on the timeline and its part of the media are both pairs set only in order.
TEST(Timeline, SourceTimesAreSetInOrderAndReadTogether) {
  CComPtr<IAMTimeline> timeline = NewTimeline();
  ASSERT_TRUE(timeline);
  CComPtr<IAMTimelineObj> node = Node(timeline, TIMELINE_MAJOR_TYPE_SOURCE);
  CComQIPtr<IAMTimelineSrc> src(node);
  ASSERT_TRUE(src);
  using Set = std::function<HRESULT(REFERENCE_TIME, REFERENCE_TIME)>;
  using Get = std::function<HRESULT(REFERENCE_TIME*, REFERENCE_TIME*)>;
  // Each entry binds one setter and getter so that the same checks run on the timeline pair and on
  // the media pair.
  const struct {
    const char* pair;
    Set set;
    Get get;
  } pairs[] = {
      {"timeline", [&](auto a, auto b) { return node->SetStartStop(a, b); },
       [&](auto* a, auto* b) { return node->GetStartStop(a, b); }},
      {"media", [&](auto a, auto b) { return src->SetMediaTimes(a, b); },
       [&](auto* a, auto* b) { return src->GetMediaTimes(a, b); }},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.pair);
    // 1 s to 3 s is accepted. A stop before its start and a negative start are refused. Equal
    // start and stop are accepted, and the getter then returns 7 and 7, so the refused calls
    // changed nothing.
    EXPECT_EQ(p.set(10000000, 30000000), S_OK);
    EXPECT_EQ(p.set(5, 4), E_INVALIDARG);
    EXPECT_EQ(p.set(-1, 4), E_INVALIDARG);
    EXPECT_EQ(p.set(7, 7), S_OK);
    REFERENCE_TIME start = -1, stop = -1;
    EXPECT_EQ(p.get(&start, &stop), S_OK);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(stop, 7);
    EXPECT_EQ(p.get(&start, nullptr), E_POINTER);
  }
}

// Tracks are ordered by insertion index, and sources are returned in order of start time whatever
// the order they were added in.
TEST(Timeline, TracksInsertByPrioritySourcesComeInTimeOrder) {
  CComPtr<IAMTimeline> timeline = NewTimeline();
  ASSERT_TRUE(timeline);
  CComPtr<IAMTimelineObj> groupNode = Node(timeline, TIMELINE_MAJOR_TYPE_GROUP);
  CComQIPtr<IAMTimelineComp> comp(groupNode);
  CComPtr<IAMTimelineObj> a = Node(timeline, TIMELINE_MAJOR_TYPE_TRACK);
  CComPtr<IAMTimelineObj> b = Node(timeline, TIMELINE_MAJOR_TYPE_TRACK);
  CComPtr<IAMTimelineObj> c = Node(timeline, TIMELINE_MAJOR_TYPE_TRACK);
  EXPECT_EQ(comp->VTrackInsBefore(a, -1), S_OK);
  EXPECT_EQ(comp->VTrackInsBefore(b, -1), S_OK);  // after a
  // Index 0 puts c in front, giving the order c, a, b checked below.
  EXPECT_EQ(comp->VTrackInsBefore(c, 0), S_OK);   // before both
  EXPECT_EQ(comp->VTrackInsBefore(a, -1), E_INVALIDARG);
  EXPECT_EQ(comp->VTrackInsBefore(Node(timeline, TIMELINE_MAJOR_TYPE_SOURCE), -1), E_INVALIDARG);
  IAMTimelineObj* expected[] = {c, a, b};
  for (long i = 0; i < 3; ++i) {
    CComPtr<IAMTimelineObj> t;
    ASSERT_EQ(comp->GetVTrack(&t, i), S_OK);
    EXPECT_EQ(t.p, expected[i]);
  }
  for (long outside : {-1L, 3L}) {
    // none starts non-null so that the test can see a refused call clear it.
    IAMTimelineObj* none = a;
    EXPECT_EQ(comp->GetVTrack(&none, outside), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
  }
  EXPECT_EQ(comp->GetVTrack(nullptr, 0), E_POINTER);
  EXPECT_EQ(comp->VTrackGetCount(nullptr), E_POINTER);

  CComQIPtr<IAMTimelineTrack> track(a);
  CComPtr<IAMTimelineObj> late = Node(timeline, TIMELINE_MAJOR_TYPE_SOURCE);
  CComPtr<IAMTimelineObj> early = Node(timeline, TIMELINE_MAJOR_TYPE_SOURCE);
  EXPECT_EQ(track->SrcAdd(late), S_OK);
  // Sources can be added before their times are set; a second add of the same source is refused.
  EXPECT_EQ(track->SrcAdd(early), S_OK);
  EXPECT_EQ(track->SrcAdd(late), E_INVALIDARG);
  EXPECT_EQ(late->SetStartStop(20000000, 30000000), S_OK);
  EXPECT_EQ(early->SetStartStop(0, 10000000), S_OK);
  // The refused call leaves early at 0 to 1 s, as the first GetNextSrc shows.
  EXPECT_EQ(early->SetStartStop(5, 4), E_INVALIDARG);
  REFERENCE_TIME at = 0;
  CComPtr<IAMTimelineObj> first, second, third;
  // GetNextSrc returns the source with the earliest start and moves at to that source's stop, here
  // 10000000. After the last source it returns S_FALSE.
  EXPECT_EQ(track->GetNextSrc(&first, &at), S_OK);
  EXPECT_EQ(first.p, early.p);
  EXPECT_EQ(at, 10000000);
  EXPECT_EQ(track->GetNextSrc(&second, &at), S_OK);
  EXPECT_EQ(second.p, late.p);
  EXPECT_EQ(track->GetNextSrc(&third, &at), S_FALSE);

  CMediaType rgb = des_test::VideoGroupType(352, 288);
  // The type is set only now, after the tracks are in, and AddGroup still accepts the group.
  CComQIPtr<IAMTimelineGroup>(groupNode)->SetMediaType(&rgb);
  ASSERT_EQ(timeline->AddGroup(groupNode), S_OK);
  REFERENCE_TIME duration = 0;
  EXPECT_EQ(timeline->GetDuration(&duration), S_OK);
  // The duration is the latest stop of any source, 3 s.
  EXPECT_EQ(duration, 30000000);
  CComPtr<IAMTimelineObj> onlyGroup;
  EXPECT_EQ(timeline->GetGroup(&onlyGroup, 0), S_OK);
  EXPECT_EQ(onlyGroup.p, groupNode.p);
  IAMTimelineObj* none = groupNode;
  EXPECT_EQ(timeline->GetGroup(&none, 1), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
