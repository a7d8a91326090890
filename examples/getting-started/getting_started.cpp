// getting-started (see the main page): steer a ball over a scrolling map; Space scores with a beep.
#include <string>

#include "modexkit/modexkit.h"

namespace game = modexkit::game;
using game::KeyCode;

constexpr uint8_t kMap[2][2] = {{1, 2}, {2, 1}};  // rows of cells; the map repeats all round

void Game() {
  if (!game::Start()) return;  // the units, the arena, Mode X 320x200 with pages
  game::LoadMap(0, kMap);
  for (int i = 0; i < 256; ++i) {  // block 1 blue with a light blue top row, block 2 green
    game::Block(1)[i] = i < 16 ? 9 : 1;
    game::Block(2)[i] = 2;
    const int dx = 2 * (i % 16) - 15, dy = 2 * (i / 16) - 15;  // the sprite: a yellow disc
    game::SheetRow(uint16_t(i / 16))[i % 16] = dx * dx + dy * dy < 256 ? 14 : torvel09::kTransparent;
  }
  torvel09::WriteShape(torvel09::ShapeTable, 0, {0, 16, 16, 8, 8, 0});  // hot spot in the middle
  int x = 160, score = 0;
  game::View view{0, 10, 319, 199};  // the level below a bar of 10 rows
  do {
    game::BeginFrame();
    view.ScrollX = uint16_t(game::FrameCount());  // one pixel a frame
    if (game::KeyDown(KeyCode::kKeyLeft) && x > 8) x -= 2;
    if (game::KeyDown(KeyCode::kKeyRight) && x < 311) x += 2;
    if (game::KeyPressed(KeyCode::kKeySpace) && game::Beep(880, 100)) ++score;
    game::DrawLevel(view);
    game::DrawSprite(view, int16_t(x), 105, 0, 512);                   // twice its size
    zfmx2::FillRect(0, 0, 319, 9, 4);                                  // a red bar
    zfmx2::DrawString(4, 1, "SCORE " + std::to_string(score), 15, 4);  // white, the kit's font
  } while (game::EndFrame() && !game::KeyPressed(KeyCode::kKeyEscape));
  game::Leave();
}

int main(int argc, char** argv) { return modexkit::Run(argc, argv, Game, "getting-started"); }
