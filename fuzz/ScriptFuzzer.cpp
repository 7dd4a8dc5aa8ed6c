// The template's script: the fuzzer's bytes as the script of a small label whose page, bands and
// objects name handlers, run through the job's engine and drawn, so that what a script sets on
// an object reaches the drawing too. Bytes that start with "//C++" (a comment in both languages)
// are a script in C++, the others one in Pascal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "LabelJob.h"

namespace {

// The bytes as an attribute value: markup and control characters as character references (the
// reader would turn raw line breaks into spaces). An attribute cannot hold NUL: it is left out.
std::string Escaped(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve(size + size / 4);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b == '"' || b == '<' || b == '>' || b == '&' || (b > 0 && b < 0x20)) {
      out += "&#" + std::to_string(b) + ';';
    } else if (b != 0) {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// Handlers: PageBefore, TitleBefore, HeadBefore, RowsBefore, RowsAfter, RowBefore, RowData,
// ExtraBefore, FootBefore.
std::string Label(const std::string& language, const std::string& script) {
  return R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)"
         R"(<TfrxReport Version="6.9.12" ScriptLanguage=")" +
         language + R"(" ScriptText.Text=")" + script +
         R"(">)"
         R"(<Datasets><item DataSetName="FR1"/></Datasets>)"
         R"(<TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40" LeftMargin="1" )"
         R"(RightMargin="1" TopMargin="1" BottomMargin="1" OnBeforePrint="PageBefore">)"
         R"(<TfrxPageHeader Name="Head" Height="12" Top="0" Width="200" OnBeforePrint="HeadBefore">)"
         R"(<TfrxMemoView Name="Title" Left="0" Top="0" Width="120" Height="12" )"
         R"(Text="[FR1.&#34;LNAME&#34;]" OnBeforePrint="TitleBefore"/></TfrxPageHeader>)"
         R"(<TfrxMasterData Name="Rows" Height="20" Top="30" Width="200" RowCount="3" )"
         R"(OnBeforePrint="RowsBefore" OnAfterPrint="RowsAfter">)"
         R"(<TfrxMemoView Name="Row" Left="0" Top="0" Width="80" Height="16" Text="[Line#]" )"
         R"(OnBeforePrint="RowBefore" OnAfterData="RowData"/>)"
         R"(<TfrxBarCodeView Name="Code" Left="90" Top="0" Width="100" Height="16" )"
         R"(BarType="bcCode128" Text="12345" Expression="&#60;FR1.&#34;MEDRECNO&#34;&#62;"/>)"
         R"(</TfrxMasterData>)"
         R"(<TfrxChild Name="Extra" Height="10" Top="60" Width="200" OnBeforePrint="ExtraBefore">)"
         R"(<TfrxMemoView Name="Note" Left="0" Top="0" Width="60" Height="10" Text="note" )"
         R"(Rotation="90" Font.Style="7"/><TfrxShapeView Name="Box" Left="70" Top="0" Width="20" )"
         R"(Height="10"/></TfrxChild>)"
         R"(<TfrxPageFooter Name="Foot" Height="10" Top="100" Width="200" OnBeforePrint="FootBefore">)"
         R"(<TfrxMemoView Name="Pages" Left="0" Top="0" Width="100" Height="10" )"
         R"(Text="[Page#] / [TotalPages#]"/></TfrxPageFooter>)"
         R"(</TfrxReportPage></TfrxReport>)";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quenlap::fuzz::LabelJob& job = *new quenlap::fuzz::LabelJob;
  const bool cpp = std::string_view(reinterpret_cast<const char*>(data), size).starts_with("//C++");
  job.Run(Label(cpp ? "C++Script" : "PascalScript", Escaped(data, size)));
  return 0;
}
