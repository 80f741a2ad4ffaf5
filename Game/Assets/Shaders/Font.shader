// Text: the vertex colour (each character's colour) as the colour, the font texture's
// alpha times the vertex alpha as coverage. Drawn over everything, blended.
Shader "GUI/Text Shader" {
	Properties { _MainTex ("Font Texture", 2D) = "white" {} }
	SubShader {
		Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
		Lighting Off
		Cull Off
		ZWrite Off
		ZTest Always
		Blend SrcAlpha OneMinusSrcAlpha
		Pass {
			BindChannels {
				Bind "vertex", vertex
				Bind "color", color
				Bind "TexCoord", texcoord
			}
			SetTexture [_MainTex] { combine primary, texture * primary }
		}
	}
}
