#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

#include "fake_shell.h"
#include "utility/device_id_generator.h"
#include "utility/device_utility_functions.h"
#include "utility/library_constants.h"
#include "utility_test_machine.h"
#include "win32/security.h"

namespace {

using OrvaneUtility::DeviceIdGenerator;
using ::testing::Contains;

class ClientIdentifierTest : public UtilityTest {};

TEST_F(ClientIdentifierTest, PublishedFactsGiveThePublishedIdentifiers) {
  EXPECT_EQ(DeviceIdGenerator::clientIdFromFacts("", "", "abc"), "e9fb8908-21f2-4b47-8655-571d5d12334a");
  EXPECT_EQ(DeviceIdGenerator::clientIdFromFacts("", "", ""), "39c0f5bf-c211-4f16-8642-c1ab682b7035");
}

TEST_F(ClientIdentifierTest, OnlyTheFirst94BytesOfTheFactsCount) {
  const std::string longSerial(94, 'Z');
  EXPECT_EQ(DeviceIdGenerator::clientIdFromFacts(longSerial, "disk-1", "alice"),
            DeviceIdGenerator::clientIdFromFacts(longSerial, "disk-2", "bob"));
  EXPECT_NE(DeviceIdGenerator::clientIdFromFacts("short", "disk-1", "alice"),
            DeviceIdGenerator::clientIdFromFacts("short", "disk-2", "alice"));
}

TEST_F(ClientIdentifierTest, MixingATextThatStartsWithZeroDoesNotDivideByZero) {
  const std::string mixed = OrvaneUtility::MixWithAlphabet(std::string("\0abc", 4));
  EXPECT_EQ(mixed, std::string(94, '!'));
}

TEST_F(ClientIdentifierTest, TheAlphabetRunsFromBangToTilde) {
  const std::string& alphabet = OrvaneUtility::ClientIdAlphabet();
  ASSERT_EQ(alphabet.size(), 94u);
  EXPECT_EQ(alphabet.front(), '!');
  EXPECT_EQ(alphabet.back(), '~');
  EXPECT_EQ(alphabet.find(' '), std::string::npos);
}

TEST_F(ClientIdentifierTest, DigitTextsOfTheWrongLengthGiveNoIdentifier) {
  EXPECT_EQ(DeviceIdGenerator::getUuid4FromString(std::string(31, 'a')), "");
  EXPECT_EQ(DeviceIdGenerator::getUuid4FromString(std::string(33, 'a')), "");
  EXPECT_TRUE(Logged("Input string does not have correct format\n"));
  EXPECT_EQ(DeviceIdGenerator::getUuid4FromString("0123456789abcdef0123456789abcdef"),
            "01234567-89ab-4def-8123-456789abcdef");
}

TEST_F(ClientIdentifierTest, FoldAddsTheDigestHalvesDigitByDigit) {
  const std::string hash = std::string(32, 'f') + std::string(32, '2');
  EXPECT_EQ(DeviceIdGenerator::getDeviceIdFromHashString(hash), std::string(32, '1'));
}

TEST_F(ClientIdentifierTest, TheMachineFactsDecideTheIdentifier) {
  win32::testing::SetFact(win32::Fact::kSystemSerialNumber, "");
  win32::testing::SetDiskSerialNumber("");
  win32::testing::SetFact(win32::Fact::kUserName, "abc");
  EXPECT_EQ(DeviceIdGenerator::createClientID(), "e9fb8908-21f2-4b47-8655-571d5d12334a");

  win32::testing::SetFact(win32::Fact::kUserName, "");
  win32::testing::RemovePhysicalDrive();
  EXPECT_EQ(DeviceIdGenerator::createClientID(), "39c0f5bf-c211-4f16-8642-c1ab682b7035");
  EXPECT_TRUE(Logged("Failed to get file handle to physical drive\n"));
  EXPECT_TRUE(Logged("Failed to get Serial Number\n"));
}

TEST_F(ClientIdentifierTest, SerialsOutsideLatin1ContributeTheirLowByte) {
  win32::testing::SetFact(win32::Fact::kSystemSerialNumber, "\xC5\x81");  // U+0141: low byte 0x41, "A"
  win32::testing::SetDiskSerialNumber("");
  win32::testing::SetFact(win32::Fact::kUserName, "u");
  EXPECT_EQ(DeviceIdGenerator::getBiosSerialNumber(), "A");
  EXPECT_EQ(DeviceIdGenerator::createClientID(), DeviceIdGenerator::clientIdFromFacts("A", "", "u"));
}

TEST_F(ClientIdentifierTest, TheDiskSerialIsReadFromTheFirstDrive) {
  win32::testing::SetDiskSerialNumber("  WD-1234 ");
  EXPECT_EQ(DeviceIdGenerator::getDiskSerialNumber(), "  WD-1234 ");
}

TEST_F(ClientIdentifierTest, AServiceReadsTheInteractiveUsersNameOrNone) {
  win32::testing::ProcessIdentity system;
  system.localSystem = true;
  win32::testing::SetProcessIdentity(getpid(), system);
  // No shell runs, so there is no user to act as.
  EXPECT_EQ(DeviceIdGenerator::getUserName(), "");
  EXPECT_THAT(Lines(), Contains(::testing::StartsWith("Impersonation failed: ")));
  // With the interactive user's shell, the name is that user's, and the thread is the service's again afterwards.
  const FakeShell shell(OtherUser(u"alice", u"S-1-5-21-7-7-7-1001"));
  EXPECT_EQ(DeviceIdGenerator::getUserName(), "alice");
  EXPECT_TRUE(win32::CurrentThreadUser().isProcessUser);
}

TEST_F(ClientIdentifierTest, GetClientIdFillsTheBufferAndLeavesABadOneAlone) {
  win32::testing::SetFact(win32::Fact::kSystemSerialNumber, "");
  win32::testing::SetDiskSerialNumber("");
  win32::testing::SetFact(win32::Fact::kUserName, "abc");
  OrvaneUtility::DeviceUtilityFunctions device;
  std::array<char16_t, 260> buffer{};
  device.GetClientId(buffer.data(), static_cast<int32_t>(buffer.size()));
  EXPECT_EQ(std::u16string(buffer.data()), u"e9fb8908-21f2-4b47-8655-571d5d12334a");

  std::array<char16_t, 4> untouched = {u'x', u'y', u'z', u'\0'};
  device.GetClientId(untouched.data(), 0);
  device.GetClientId(untouched.data(), -5);
  device.GetClientId(nullptr, 260);
  EXPECT_EQ(std::u16string(untouched.data()), u"xyz");

  std::array<char16_t, 9> shortBuffer{};
  device.GetClientId(shortBuffer.data(), static_cast<int32_t>(shortBuffer.size()));
  EXPECT_EQ(std::u16string(shortBuffer.data()), u"e9fb8908");
}

// The identifier of this machine, as another process derives it.
std::string IdentifierFromChildProcess() {
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const std::string id = DeviceIdGenerator::createClientID();
    const ssize_t written = write(channel[1], id.data(), id.size());
    _exit(written == static_cast<ssize_t>(id.size()) ? 0 : 1);
  }
  close(channel[1]);
  char buffer[64] = {};
  const ssize_t read = ::read(channel[0], buffer, sizeof buffer);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return read > 0 ? std::string(buffer, static_cast<size_t>(read)) : std::string();
}

TEST_F(ClientIdentifierTest, TwoProcessesOfThisMachineAgree) {
  const std::string here = DeviceIdGenerator::createClientID();
  ASSERT_EQ(here.size(), 36u);
  EXPECT_EQ(here[14], '4');
  EXPECT_EQ(here[19], '8');
  EXPECT_EQ(DeviceIdGenerator::createClientID(), here);
  EXPECT_EQ(IdentifierFromChildProcess(), here);
}

}  // namespace
