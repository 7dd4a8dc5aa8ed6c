// Public templates written by the report designer for unrelated projects: each loads and prepares
// with a stand-in for the data sets it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "EngineFixture.h"
#include "report/TemplateReader.h"

namespace quenlap::report::test {
namespace {

namespace fs = std::filesystem;

// One row of made-up data: every field reads as its own name.
class StandIn final : public DataSet {
 public:
  explicit StandIn(std::string name) : name_(std::move(name)) {}
  const std::string& UserName() const override { return name_; }
  const std::string& Name() const override { return name_; }
  std::optional<Value> FieldValue(std::string_view field) const override {
    return Value::Text(std::string(field));
  }
  void First() override { row_ = 0; }
  void Next() override { ++row_; }
  bool Eof() const override { return row_ > 0; }
  std::size_t RecordCount() const override { return 1; }
  std::size_t RecNo() const override { return 1; }

 private:
  std::string name_;
  int row_ = 0;
};

TEST(CompatibilityTest, PublicTemplatesLoadAndPrepare) {
  // The shared sample templates, beside the checkout.
  const fs::path folder = fs::path(QUENLAP_SOURCE_DIR).parent_path() / "shared" / "fr3-samples";
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  // Pages each prepares with one row of data.
  const std::map<std::string, std::size_t> expectedPages = {
      {"04-WordDocument.fr3", 1},
      {"06-WplatomatQRCode.fr3", 1},
      {"Etiqueta3ColunasHorizontal.fr3", 1},
      {"Etiqueta_RFID2.fr3", 1},
      {"Hypnotize_Etiq1.fr3", 1},
      {"Recibo_Cupom.fr3", 1},
      {"TopMaster_Etiq1.fr3", 1},
      {"etiqueta.fr3", 1},
      {"etiquetaCliente.fr3", 1},
      {"etiquetas.fr3", 1},
      {"relTeste.fr3", 1},
  };
  std::size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".fr3") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();

    Report probe;
    ASSERT_TRUE(LoadTemplate(bytes.str(), probe, nullptr).loaded);
    std::vector<std::unique_ptr<StandIn>> standIns;
    std::vector<DataSet*> available;
    for (const std::string& ds : probe.dataSets) {
      standIns.push_back(std::make_unique<StandIn>(ds));
      available.push_back(standIns.back().get());
    }
    RecordingEngineUi ui;
    Engine engine(ui, available, TestSettings());
    EXPECT_TRUE(engine.LoadFromBytes(bytes.str()));
    engine.PrepareReport();
    ASSERT_TRUE(expectedPages.count(name)) << "a new sample: add its page count";
    EXPECT_EQ(engine.PreparedPages().size(), expectedPages.at(name));
    std::size_t objects = 0;
    for (const PreparedPage& page : engine.PreparedPages()) objects += page.objects.size();
    EXPECT_GT(objects, 0u) << "something prints";
    for (const std::string& message : ui.messages) {
      EXPECT_EQ(message.find("objects:"), std::string::npos) << message;
      EXPECT_EQ(message.find("which does not exist"), std::string::npos) << message;
      // Their scripts compile and run without a construct we lack.
      EXPECT_EQ(message.find("The script uses"), std::string::npos) << message;
      EXPECT_EQ(message.find("Script error"), std::string::npos) << message;
      EXPECT_EQ(message.find("does not compile"), std::string::npos) << message;
      // Its picture from a local file is refused; the rest of its script runs.
      EXPECT_EQ(message.find("calls LoadFromFile") != std::string::npos,
                name == "TopMaster_Etiq1.fr3")
          << message;
    }
    ++seen;
  }
  EXPECT_EQ(seen, expectedPages.size());
}

}  // namespace
}  // namespace quenlap::report::test
