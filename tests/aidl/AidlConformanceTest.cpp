// The conformance cases a wrapper of a legacy library most likely fails,
// as one table run for each HAL version the adapter can behave as: state
// checks, the common round trip in every state, data consumed and produced
// exactly, restart, reopen, two instances of different frame counts,
// nothing after close, descriptors, invalid uuids and destroy rules.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AidlTestSupport.h"

namespace zelmtest {
namespace {

using zelmaidl::Common;
using zelmaidl::EffectCore;
using zelmaidl::Exception;
using zelmaidl::HalVersion;
using zelmaidl::LocalQueues;
using zelmaidl::Parameter;
using zelmaidl::ParameterId;
using zelmaidl::ParameterTag;
using zelmaidl::State;
using zelmaidl::Status;

// Upper limit of each wait for a Status, so an effect that gives no answer fails the test instead
// of hanging it.
constexpr int kWaitMs = 5000;

// What one case works with: the version under test and a factory of its own. Table builds a new
// one for each case, so instances that a case leaves undestroyed do not show up in the next case's
// factory, and LiveInstances can be compared with an exact number.
struct Ctx {
    HalVersion version;
    zelmaidl::AdapterFactory factory;
    explicit Ctx(HalVersion v)
        : version(v), factory(v, LegacyLibrary(), [] {
              // Q() relies on this: it casts the effect's queues to LocalQueues without a check,
              // which holds only while this factory function makes that type.
              return std::unique_ptr<zelmaidl::EffectQueues>(new LocalQueues());
          }) {}

    // Checks with EXPECT, because gtest's ASSERT macros return void and cannot stand in a function
    // that returns a value. Callers use the pointer without testing it.
    std::shared_ptr<EffectCore> Make() {
        std::shared_ptr<EffectCore> e;
        const zelmaidl::Uuid u = MainUuid();
        EXPECT_EQ(factory.Create(&u, &e), Exception::None);
        return e;
    }
    // The default Common is stereo, so a block is two floats per frame: 256 frames make the 512
    // floats that the cases pass to ExpectBlock.
    std::shared_ptr<EffectCore> Opened(int64_t frames = 256) {
        auto e = Make();
        EXPECT_EQ(e->Open(DefaultCommon(frames)), Exception::None);
        return e;
    }
};

// Dereferences Queues() with no null test, so the effect must have been opened. Fetch the
// reference again after Reopen rather than keeping it, since the queues' generation changes there.
LocalQueues& Q(const std::shared_ptr<EffectCore>& e) {
    return *static_cast<LocalQueues*>(e->Queues());
}

// One block the way the conformance suite sends it: write n floats, wake
// the data bit, expect exactly one Status {0, n, n} and n floats out.
void ExpectBlock(const std::shared_ptr<EffectCore>& e, size_t n) {
    // Needs an effect in Processing. An ASSERT that fails in here leaves only this helper; the
    // calling case goes on with its next step.
    LocalQueues& q = Q(e);
    std::vector<float> in(n, 0.25f), out(n);
    ASSERT_TRUE(q.Input()->Write(in.data(), n));
    // The floats are written before the wake, so the worker finds the whole block when it looks.
    // Which bit means data depends on the HAL version, hence the lookup by the effect's own
    // version.
    q.Wake(zelmaidl::DataReadyBit(e->Version()));
    Status s;
    // The Status is awaited before the output is looked at: it is the worker's word that the block
    // is done, and counting earlier would race with its write.
    ASSERT_TRUE(q.ReadStatus(s, kWaitMs));
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.fmqConsumed, static_cast<int32_t>(n));
    EXPECT_EQ(s.fmqProduced, static_cast<int32_t>(n));
    // Exactly n, not at least n, so floats left over from an earlier block fail here too. The Read
    // below empties the queue for the next call.
    EXPECT_EQ(q.Output()->Available(), n);
    EXPECT_TRUE(q.Output()->Read(out.data(), n));
    EXPECT_FALSE(q.StatusPending());
}

// Differs from DefaultCommon in the sample rate alone, which is enough to make the two compare
// unequal.
Common Common44k(int64_t frames = 256) {
    return DefaultCommon(frames, 44100);
}

// Callers alternate between the 44.1 kHz and 48 kHz Commons, so each value set differs from the
// one before it, and a set that reports success but changes nothing fails the comparison.
void ExpectCommonRoundTrip(const std::shared_ptr<EffectCore>& e, const Common& c) {
    EXPECT_EQ(e->SetParameter(Parameter::Of(c)), Exception::None);
    Parameter back;
    EXPECT_EQ(e->GetParameter(ParameterId::Tag(ParameterTag::Common), back), Exception::None);
    EXPECT_TRUE(back.common == c);
}

struct Case {
    const char* name;
    std::function<void(Ctx&)> run;
};

// Built on first use and shared by the runs for all versions. The lambdas capture nothing, so
// whatever a case needs must come from its Ctx.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"NoCommandAcceptedBeforeOpen",
         [](Ctx& c) {
             auto e = c.Make();
             EXPECT_EQ(e->GetState(), State::Init);
             // The state is checked before the id: 0x100 gets IllegalState here, while the same id
             // in Processing gets IllegalArgument in the StateMachine case.
             for (int32_t id :
                  {zelmaidl::kCommandStart, zelmaidl::kCommandStop, zelmaidl::kCommandReset, 0x100})
                 EXPECT_EQ(e->Command(id), Exception::IllegalState) << id;
             EXPECT_EQ(e->SetParameter(Parameter::Of(DefaultCommon())), Exception::IllegalState);
             Parameter p;
             EXPECT_EQ(e->GetParameter(ParameterId::Tag(ParameterTag::Common), p),
                       Exception::IllegalState);
             // V1 has no reopen at all, so the answer is UnsupportedOperation and not a matter of
             // state; the later versions have it and refuse it because nothing is open.
             EXPECT_EQ(e->Reopen(), c.version == HalVersion::V1 ? Exception::UnsupportedOperation
                                                                : Exception::IllegalState);
             // Closing what was never opened succeeds and does nothing.
             EXPECT_EQ(e->Close(), Exception::None);
         }},
        {"StateMachine",
         [](Ctx& c) {
             auto e = c.Opened();
             EXPECT_EQ(e->GetState(), State::Idle);
             EXPECT_EQ(e->Open(Common44k()), Exception::None);  // already open: nothing
             // The second Open asked for 44.1 kHz and returned None, so only reading the Common
             // back shows that the first one was kept.
             Parameter p;
             e->GetParameter(ParameterId::Tag(ParameterTag::Common), p);
             EXPECT_TRUE(p.common == DefaultCommon());
             EXPECT_EQ(e->Command(zelmaidl::kCommandStop), Exception::None);
             EXPECT_EQ(e->GetState(), State::Idle);
             EXPECT_EQ(e->Command(zelmaidl::kCommandStart), Exception::None);
             EXPECT_EQ(e->GetState(), State::Processing);
             EXPECT_EQ(e->Command(zelmaidl::kCommandStart), Exception::None);
             // Close is refused while processing; a stop or a reset has to bring the effect back
             // to Idle first.
             EXPECT_EQ(e->Close(), Exception::IllegalState);
             EXPECT_EQ(e->Command(0x100), Exception::IllegalArgument);  // vendor commands
             EXPECT_EQ(e->Command(zelmaidl::kCommandStop), Exception::None);
             EXPECT_EQ(e->GetState(), State::Idle);
             EXPECT_EQ(e->Command(zelmaidl::kCommandStart), Exception::None);
             EXPECT_EQ(e->Command(zelmaidl::kCommandReset), Exception::None);
             EXPECT_EQ(e->GetState(), State::Idle);
             EXPECT_EQ(e->Close(), Exception::None);
             EXPECT_EQ(e->GetState(), State::Init);
             EXPECT_EQ(e->Close(), Exception::None);
             EXPECT_EQ(c.factory.Destroy(e), Exception::None);
         }},
        {"CommonRoundTripInEveryState",
         [](Ctx& c) {
             auto e = c.Opened();
             Parameter p;
             EXPECT_EQ(e->GetParameter(ParameterId::Tag(ParameterTag::Common), p), Exception::None);
             EXPECT_TRUE(p.common == DefaultCommon());  // as opened
             ExpectCommonRoundTrip(e, Common44k());     // idle
             e->Command(zelmaidl::kCommandStart);
             ExpectCommonRoundTrip(e, DefaultCommon());  // processing
             e->Command(zelmaidl::kCommandStop);
             ExpectCommonRoundTrip(e, Common44k());  // after stop
             e->Command(zelmaidl::kCommandReset);
             ExpectCommonRoundTrip(e, DefaultCommon());  // after reset
             // Only the input format is spoiled. The set must be refused as a whole, and the read
             // after it shows that the earlier Common is still in place.
             Common bad = DefaultCommon();
             bad.input.format.pcm = zelmaidl::FormatDescription::Pcm::Int16;
             EXPECT_EQ(e->SetParameter(Parameter::Of(bad)), Exception::IllegalArgument);
             e->GetParameter(ParameterId::Tag(ParameterTag::Common), p);
             EXPECT_TRUE(p.common == DefaultCommon());
         }},
        {"OpenRefusesWhatIsNotFloat",
         [](Ctx& c) {
             auto e = c.Make();
             Common bad = DefaultCommon();
             bad.output.format.pcm = zelmaidl::FormatDescription::Pcm::Int16;
             EXPECT_EQ(e->Open(bad), Exception::IllegalArgument);
             // Starts again from a good Common, so that the index mask is the only thing wrong
             // this time. Neither refusal may leave the effect half open, which the Init check at
             // the end shows.
             bad = DefaultCommon();
             bad.input.channelMask = {zelmaidl::ChannelLayout::Kind::IndexMask, 3};
             EXPECT_EQ(e->Open(bad), Exception::IllegalArgument);
             EXPECT_EQ(e->GetState(), State::Init);
         }},
        {"RoutingModeSourceVolumeRoundTrip",
         [](Ctx& c) {
             auto e = c.Opened();
             Parameter p;
             p.tag = ParameterTag::DeviceDescription;
             p.devices = {{zelmaidl::DeviceType::OutHeadphone, zelmaidl::connection::kAnalog}};
             EXPECT_EQ(e->SetParameter(p), Exception::None);
             p = Parameter{};
             p.tag = ParameterTag::Mode;
             p.mode = 3;
             EXPECT_EQ(e->SetParameter(p), Exception::None);
             // The tag alone selects the field that counts: p still carries mode 3 from the
             // previous set, and must not be read as anything but a source.
             p.tag = ParameterTag::Source;
             p.source = 7;
             EXPECT_EQ(e->SetParameter(p), Exception::None);
             p.tag = ParameterTag::VolumeStereo;
             // Well above 1.0, and expected back exactly, so the stored volume must be neither
             // clamped nor rounded on the way.
             p.volume = {10.0f, 10.0f};
             EXPECT_EQ(e->SetParameter(p), Exception::None);
             Parameter back;
             e->GetParameter(ParameterId::Tag(ParameterTag::DeviceDescription), back);
             // ASSERT, because the next line indexes the vector and must not run on an empty one.
             ASSERT_EQ(back.devices.size(), 1u);
             EXPECT_EQ(back.devices[0].type, zelmaidl::DeviceType::OutHeadphone);
             e->GetParameter(ParameterId::Tag(ParameterTag::Mode), back);
             EXPECT_EQ(back.mode, 3);
             e->GetParameter(ParameterId::Tag(ParameterTag::Source), back);
             EXPECT_EQ(back.source, 7);
             e->GetParameter(ParameterId::Tag(ParameterTag::VolumeStereo), back);
             EXPECT_EQ(back.volume.left, 10.0f);
             EXPECT_EQ(back.volume.right, 10.0f);
             p = Parameter{};
             // Offload is refused in both directions, with IllegalArgument for the get as well as
             // for the set.
             p.tag = ParameterTag::Offload;
             p.offload = true;
             EXPECT_EQ(e->SetParameter(p), Exception::IllegalArgument);
             EXPECT_EQ(e->GetParameter(ParameterId::Tag(ParameterTag::Offload), back),
                       Exception::IllegalArgument);
             ParameterId other;
             other.kind = ParameterId::Kind::OtherSpecific;
             EXPECT_EQ(e->GetParameter(other, back), Exception::IllegalArgument);
         }},
        {"ConsumeDataInProcessingState",
         [](Ctx& c) {
             auto e = c.Opened();
             e->Command(zelmaidl::kCommandStart);
             for (int i = 0; i < 3; ++i)
                 ExpectBlock(e, 512);
         }},
        {"SendDataAtIdleAndConsumeDataInProcessing",
         [](Ctx& c) {
             auto e = c.Opened();
             std::vector<float> in(512, 0.5f);
             // Written and woken while still Idle. Nothing wakes the worker again after the start,
             // so the block and its wake must last until Processing begins.
             ASSERT_TRUE(Q(e).Input()->Write(in.data(), in.size()));
             Q(e).Wake(zelmaidl::DataReadyBit(c.version));
             EXPECT_EQ(e->Command(zelmaidl::kCommandStart), Exception::None);
             Status s;
             ASSERT_TRUE(Q(e).ReadStatus(s, kWaitMs));
             EXPECT_EQ(s.fmqConsumed, 512);
             EXPECT_EQ(s.fmqProduced, 512);
         }},
        {"ConsumeDataAfterRestart",
         [](Ctx& c) {
             auto e = c.Opened();
             e->Command(zelmaidl::kCommandStart);
             ExpectBlock(e, 512);
             e->Command(zelmaidl::kCommandStop);
             e->Command(zelmaidl::kCommandStart);
             ExpectBlock(e, 512);
         }},
        {"SetCommonParameterAndReopen",
         [](Ctx& c) {
             auto e = c.Opened();
             // Taken before the change, to tell afterwards whether the queues were replaced.
             const unsigned before = Q(e).Generation();
             EXPECT_EQ(e->SetParameter(Parameter::Of(DefaultCommon(257))), Exception::None);
             if (c.version == HalVersion::V1) {
                 // No reopen: the queues stay and still take a block.
                 EXPECT_EQ(Q(e).Take(zelmaidl::kEventFlagDataMqUpdate), 0u);
                 EXPECT_EQ(Q(e).Generation(), before);
             } else {
                 // A new frame count makes the later versions raise this bit to ask the framework
                 // for a reopen; the queues change only once Reopen is called.
                 EXPECT_NE(Q(e).Take(zelmaidl::kEventFlagDataMqUpdate), 0u);
                 EXPECT_EQ(e->Reopen(), Exception::None);
                 EXPECT_NE(Q(e).Generation(), before);
                 // 257 frames of stereo are 257 * 2 = 514 floats.
                 EXPECT_EQ(Q(e).Input()->Capacity(), 514u);
                 e->Command(zelmaidl::kCommandStart);
                 ExpectBlock(e, 514);
                 // frameCount + 4, after reopen.
                 e->SetParameter(Parameter::Of(DefaultCommon(261)));
                 // This time the effect is reopened while Processing and must go on without
                 // another start: 261 * 2 = 522 floats.
                 e->Reopen();
                 ExpectBlock(e, 522);
             }
         }},
        {"ConsumeDataMultipleEffects",
         [](Ctx& c) {
             // Blocks of 512 and 1024 floats take turns, so a frame count shared between the
             // instances would show up in the consumed and produced counts.
             auto a = c.Opened(256), b = c.Opened(512);
             a->Command(zelmaidl::kCommandStart);
             b->Command(zelmaidl::kCommandStart);
             for (int i = 0; i < 3; ++i) {
                 ExpectBlock(a, 512);
                 ExpectBlock(b, 1024);
             }
         }},
        {"TripleOpenAndClose",
         [](Ctx& c) {
             std::vector<std::shared_ptr<EffectCore>> v = {c.Opened(), c.Opened(), c.Opened()};
             for (auto& e : v)
                 e->Command(zelmaidl::kCommandStart);
             for (auto& e : v)
                 ExpectBlock(e, 512);
             for (auto& e : v) {
                 // The order matters: Close is refused in Processing, and V1 and V2 refuse to
                 // destroy an effect that is still open.
                 e->Command(zelmaidl::kCommandStop);
                 EXPECT_EQ(e->Close(), Exception::None);
                 EXPECT_EQ(c.factory.Destroy(e), Exception::None);
             }
             // The vector still holds all three pointers, so this zero is the factory's own count
             // and does not depend on the objects being freed.
             EXPECT_EQ(c.factory.LiveInstances(), 0u);
         }},
        {"NotConsumeDataByClosedEffect",
         [](Ctx& c) {
             auto e = c.Opened();
             e->Command(zelmaidl::kCommandStart);
             e->Command(zelmaidl::kCommandStop);
             EXPECT_EQ(e->Close(), Exception::None);
             // The framework still holds the queues and writes into them.
             std::vector<float> in(512, 0.5f);
             // The queues must outlive Close, as Q() dereferences them on the next line.
             ASSERT_NE(e->Queues(), nullptr);
             ASSERT_TRUE(Q(e).Input()->Write(in.data(), in.size()));
             Q(e).Wake(zelmaidl::DataReadyBit(c.version));
             EXPECT_EQ(e->Command(zelmaidl::kCommandStart), Exception::IllegalState);
             EXPECT_FALSE(Q(e).StatusPending());  // no worker is left to answer
         }},
        {"DescriptorBeforeAndAfterOpen",
         [](Ctx& c) {
             auto e = c.Make();
             zelmaidl::Descriptor fromFactory;
             const zelmaidl::Uuid u = MainUuid();
             ASSERT_EQ(c.factory.Query(&u, &fromFactory), Exception::None);
             const zelmaidl::Descriptor before = e->GetDescriptor();
             // The instance and the factory must describe the effect alike, and the checks below
             // hold that description steady through open and close.
             EXPECT_TRUE(before == fromFactory);
             EXPECT_FALSE(before.name.empty());
             EXPECT_FALSE(before.implementor.empty());
             e->Open(DefaultCommon());
             EXPECT_TRUE(e->GetDescriptor() == before);
             e->Close();
             EXPECT_TRUE(e->GetDescriptor() == before);
             // The legacy descriptor comes back from the AIDL one.
             effect_descriptor_t legacy{};
             ASSERT_EQ(LegacyLibrary()->get_descriptor(&kAudioUuid, &legacy), 0);
             const effect_descriptor_t back = zelmaidl::ToLegacy(before);
             EXPECT_EQ(back.flags, legacy.flags);
             EXPECT_EQ(std::string(back.name), std::string(legacy.name));
         }},
        {"InvalidUuid",
         [](Ctx& c) {
             std::shared_ptr<EffectCore> e;
             zelmaidl::Descriptor d;
             const zelmaidl::Uuid zero{};
             zelmaidl::Uuid unknown = MainUuid();
             // One byte away from the real uuid, so a comparison that skips the node part would
             // wrongly accept it.
             unknown.node[5] ^= 0xFF;
             EXPECT_EQ(c.factory.Create(nullptr, &e), Exception::IllegalArgument);
             EXPECT_EQ(c.factory.Create(&zero, &e), Exception::IllegalArgument);
             EXPECT_EQ(c.factory.Create(&unknown, &e), Exception::IllegalArgument);
             EXPECT_EQ(c.factory.Query(&zero, &d), Exception::IllegalArgument);
             EXPECT_EQ(c.factory.Query(nullptr, &d), Exception::IllegalArgument);
             // None of the three failed Create calls may have written to the output pointer.
             EXPECT_EQ(e, nullptr);
         }},
        {"DestroyRules",
         [](Ctx& c) {
             auto idle = c.Opened();
             auto processing = c.Opened();
             processing->Command(zelmaidl::kCommandStart);
             // V3 destroys an effect in any of the states tried here; V1 and V2 demand that it be
             // closed first.
             const Exception expected =
                 c.version == HalVersion::V3 ? Exception::None : Exception::IllegalState;
             EXPECT_EQ(c.factory.Destroy(idle), expected);
             EXPECT_EQ(c.factory.Destroy(processing), expected);
             if (c.version == HalVersion::V3) {
                 // The local pointers keep both objects alive after Destroy, so their state can
                 // still be read: V3 has stopped and closed them itself.
                 EXPECT_EQ(processing->GetState(), State::Init);
                 EXPECT_EQ(idle->GetState(), State::Init);
             } else {
                 // A refused Destroy must leave the instance known to the factory, so stop, close
                 // and destroy still work in the usual order.
                 processing->Command(zelmaidl::kCommandStop);
                 processing->Close();
                 idle->Close();
                 EXPECT_EQ(c.factory.Destroy(idle), Exception::None);
                 EXPECT_EQ(c.factory.Destroy(processing), Exception::None);
             }
             EXPECT_EQ(c.factory.Destroy(idle), Exception::IllegalArgument);  // twice
             EXPECT_EQ(c.factory.Destroy(nullptr), Exception::IllegalArgument);
             zelmaidl::Descriptor d;
             const zelmaidl::Uuid u = MainUuid();
             c.factory.Query(&u, &d);
             // Same version, library, uuid and descriptor as a real instance, but not made by this
             // factory. Destroy must therefore recognise the instance itself, not its uuid.
             auto stranger =
                 std::make_shared<EffectCore>(c.version, LegacyLibrary(), u, d, nullptr);
             EXPECT_EQ(c.factory.Destroy(stranger), Exception::IllegalArgument);
         }},
    };
    return cases;
}

class AidlConformance : public ::testing::TestWithParam<HalVersion> {};

TEST_P(AidlConformance, Table) {
    ASSERT_NE(LegacyLibrary(), nullptr);
    // A failed ASSERT inside a case ends only that case's lambda, so the remaining cases still
    // run; the trace adds the case name to each failure message.
    for (const Case& k : Cases()) {
        SCOPED_TRACE(k.name);
        Ctx ctx(GetParam());
        k.run(ctx);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, AidlConformance,
                         ::testing::Values(HalVersion::V1, HalVersion::V2, HalVersion::V3),
                         [](const ::testing::TestParamInfo<HalVersion>& i) {
                             // The suffix is the enum's numeric value. gtest needs these names to
                             // be unique, so the versions must keep distinct values.
                             return "V" + std::to_string(static_cast<int>(i.param));
                         });

}  // namespace
}  // namespace zelmtest
