// Screen GUI textures: the texture tinted by the vertex colour, doubled so that an
// element's default colour of one half draws the texture as it is. Drawn over everything.
Shader "Hidden/Internal-GUITexture" {
	Properties { _MainTex ("Texture", 2D) = "white" {} }
	SubShader {
		Tags { "ForceSupported" = "True" }
		Lighting Off
		Blend SrcAlpha OneMinusSrcAlpha
		Cull Off
		ZWrite Off
		ZTest Always
		Pass {
			BindChannels {
				Bind "vertex", vertex
				Bind "color", color
				Bind "TexCoord", texcoord
			}
			SetTexture [_MainTex] { combine primary * texture DOUBLE, primary * texture DOUBLE }
		}
	}
}
