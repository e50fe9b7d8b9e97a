// The station's games, as its site lists them, each with its picture.
import {update} from './store';

export function loadGames(domain) {
  update({gamesLoading: true});
  return fetch(domain + '/api/games.json')
    .then((response) => {
      if (!response.ok) {
        throw new Error('HTTP ' + response.status);
      }
      return response.json();
    })
    .then((body) => update({games: Array.isArray(body.games) ? body.games : [], gamesError: '', gamesLoading: false}))
    .catch((error) => update({gamesError: '游戏列表加载失败：' + error.message, gamesLoading: false}));
}
