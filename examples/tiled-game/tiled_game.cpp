// tiled-game: the kit's third example. The level is art/level.tmx, drawn in Tiled: grass, brick
// walls whose tile has the property `solid`, and a layer of coins above; the player is
// art/player.png, two walking frames. The build runs modexkit-import on both to make art.cpp (and
// art.h). Walk with the cursor keys, pick up the coins (10 points and a beep each); the walls
// stop you. Escape quits.
#include <cstdint>
#include <string>

#include "modexkit/modexkit.h"

// The level, its tiles and the player's frames, as modexkit-import's art.cpp holds them.
extern const modexkit::ImageSet art_images;

namespace game = modexkit::game;
using game::KeyCode;

namespace {

// The map's layers as modexkit-import makes them planes: the top one (coins) is plane 0.
constexpr int kCoinPlane = 0, kGroundPlane = 1;
constexpr uint8_t kEmpty = 255;  // an empty cell of a Tiled layer
// The score bar's 8 rows above the level; its text in colour 15, which the importer leaves free.
constexpr int kBarRows = 8;
constexpr uint8_t kText = 15, kBar = 0;
// The player's hot spot (its middle) starts in the middle of cell (2, 5) and walks 2 pixels a
// frame; its two frames take turns every 8 frames while it walks.
constexpr int kStartX = 2 * 16 + 8, kStartY = kBarRows + 5 * 16 + 8, kSpeed = 2, kStepFrames = 8;
constexpr int kCoinPoints = 10;
constexpr uint32_t kBeepHz = 1320, kBeepMs = 80;

const game::View kView{0, kBarRows, 319, 199};  // the level below the bar, at scroll (0, 0)

struct Player {
  int x = kStartX, y = kStartY;
  bool left = false;  // facing left: the art mirrored
  bool walking = false;
};

// The box the player would cover at (x, y) hits no solid wall of the ground layer.
bool Free(int x, int y, uint16_t shape) {
  return !game::HitsSolid(kView, kGroundPlane, game::SpriteBox(int16_t(x), int16_t(y), shape));
}

// Moves along each axis on its own, so the player slides along a wall it walks into aslant.
void Walk(Player& p, uint16_t shape) {
  const int dx = kSpeed * (game::KeyDown(KeyCode::kKeyRight) - game::KeyDown(KeyCode::kKeyLeft));
  const int dy = kSpeed * (game::KeyDown(KeyCode::kKeyDown) - game::KeyDown(KeyCode::kKeyUp));
  if (dx != 0) p.left = dx < 0;
  p.walking = dx != 0 || dy != 0;
  if (dx != 0 && Free(p.x + dx, p.y, shape)) p.x += dx;
  if (dy != 0 && Free(p.x, p.y + dy, shape)) p.y += dy;
}

// A coin under the player's middle is taken off the map: points and a beep.
int PickUp(const Player& p) {
  const game::Cell cell = game::CellUnder(kView, kCoinPlane, uint16_t(p.x), uint16_t(p.y));
  if (game::GetCell(kCoinPlane, cell) == kEmpty) return 0;
  game::SetCell(kCoinPlane, cell, kEmpty);
  game::Beep(kBeepHz, kBeepMs);
  return kCoinPoints;
}

void Game() {
  if (!game::Start()) return;
  // The level, its blocks and their solid flags, the player's frames and the palette, as
  // Tiled and the PNGs have them; colour 15 stays the BIOS's white for the text.
  modexkit::KeepColours(kText, 1);
  if (modexkit::InstallImages(art_images) != modexkit::kImagesOk) return game::Leave();
  for (int b = 0; b < 256; ++b)
    game::SetSolid(uint8_t(b), modexkit::BlockFlags(uint8_t(b)) & modexkit::kBlockSolid);
  torvel09::VerticalScale = 256;  // the art's pixels 1:1

  Player player;
  int score = 0;
  do {
    game::BeginFrame();
    const uint16_t shape = player.walking ? uint16_t(game::FrameCount() / kStepFrames % 2) : 0;
    Walk(player, shape);
    score += PickUp(player);
    game::DrawLevel(kView);
    game::DrawSprite(kView, int16_t(player.x), int16_t(player.y), shape, 256, 0,
                     player.left ? torvel09::kMirrorX : 0);
    zfmx2::FillRect(0, 0, 319, kBarRows - 1, kBar);
    zfmx2::DrawString(4, 0, "SCORE " + std::to_string(score), kText);
  } while (game::EndFrame() && !game::KeyPressed(KeyCode::kKeyEscape));
  game::Leave();
}

}  // namespace

int main(int argc, char** argv) { return modexkit::Run(argc, argv, Game, "tiled-game"); }
